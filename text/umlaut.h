// Windows-1252 German special characters to code page 858, for input files written on Windows.
#pragma once

#include <string>
#include <string_view>

namespace dok {

// Replaces the seven Windows bytes Ä Ö Ü ä ö ü ß (C4 D6 DC E4 F6 FC DF) by their code page 858
// bytes (8E 99 9A 84 94 81 E1); every other byte stays, so the result has the length of s and
// converting twice changes nothing more. UTF-8 forms are not recognised: a lead byte that is one
// of the seven is replaced like any other occurrence.
std::string WIN2DOSUML(std::string_view s);
// The same into *out, reusing the storage it has.
void WIN2DOSUML(std::string_view s, std::string* out);

}  // namespace dok
