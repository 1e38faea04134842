// UTF-8, the encoding of the outside texts we read (terminal input, file names, announcements
// files written as UTF-8): the one decoder of its sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dok {

// Decodes one UTF-8 character at s[i] into *cp; returns its length, or 0 when the bytes there
// are not a well-formed character (bad lead, missing continuation, overlong form, surrogate,
// past U+10FFFF, or cut by the end of s).
size_t utf8_decode(std::string_view s, size_t i, char32_t* cp);
// Appends the UTF-8 of one code point (below U+110000) to out.
void append_utf8(std::string& out, char32_t cp);

}  // namespace dok
