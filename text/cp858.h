// Code page 858: the single-byte character set every text of ours is held, stored, logged and
// shown in. Byte strings (std::string) are cp858 throughout; conversion to and from Unicode
// happens only at the edges (terminal, file names, dump output).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dok::cp858 {

// Unicode code point of a byte as a character (0x00..0x1F and 0x7F as control codes).
char32_t to_unicode(unsigned char b);
// The symbol a screen cell shows for a byte: like to_unicode, but bytes 1..31 and 127 show
// their glyphs (☺ ☻ ♥ ... ⌂), byte 0 shows as a blank.
char32_t screen_symbol(unsigned char b);
// Byte for a code point; false when code page 858 has no such character.
bool from_unicode(char32_t cp, unsigned char* out);

unsigned char upper(unsigned char b);
unsigned char lower(unsigned char b);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// The upper case of every byte, as upper(b) gives it, for loops that upper-case on every record.
const std::array<unsigned char, 256>& upper_table();
// s upper-cased into *out (what upper(s) returns), reusing the storage *out has.
void upper_into(std::string_view s, std::string* out);
bool is_alpha(unsigned char b);

// Collation rank of a byte: the sort order of the code page.
uint8_t rank(unsigned char b);
// Compares two texts by collation rank, byte by byte, a shorter text before its extensions:
// <0, 0, >0.
int compare(std::string_view a, std::string_view b);

// UTF-8 to code page 858; characters it lacks (and invalid UTF-8 bytes) become `missing`.
std::string from_utf8(std::string_view utf8, char missing = '?');
// Code page 858 to UTF-8 as characters (controls stay control codes).
std::string to_utf8(std::string_view s);

// UTF-8 to code page 858 for text that must come across whole: kInvalid when a byte stands
// outside a well-formed sequence (overlong forms and surrogates included), else kUnmappable when
// a character has no byte in the code page. *out receives the text with '?' for each such byte
// or character, for showing what was there.
enum class Utf8Decode { kOk, kInvalid, kUnmappable };
Utf8Decode decode_utf8_whole(std::string_view utf8, std::string* out);

}  // namespace dok::cp858
