// Upper-casing of code page 858 texts through a table of all 256 bytes, built once from
// cp858::upper(unsigned char): for work that upper-cases texts on every record.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dok::cp858 {

// The upper-case byte of every byte, as cp858::upper gives it.
const std::array<unsigned char, 256>& upper_table();
// s upper-cased into *out (what cp858::upper(s) returns), reusing the storage *out has.
void upper_into(std::string_view s, std::string* out);

}  // namespace dok::cp858
