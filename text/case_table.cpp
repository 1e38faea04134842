/*
 * Fills a 256-byte table from upper() on the first call, then upper-cases texts with one lookup a
 * byte.
 */
#include "text/case_table.h"

#include "text/cp858.h"

namespace dok::cp858 {

const std::array<unsigned char, 256>& upper_table() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = upper(static_cast<unsigned char>(b));
    return t;
  }();
  return table;
}

void upper_into(std::string_view s, std::string* out) {
  const unsigned char* table = upper_table().data();
  out->resize(s.size());
  char* to = out->data();
  // Where char is signed, bytes from 0x80 up would index below the table without the cast.
  for (const char c : s) *to++ = static_cast<char>(table[static_cast<unsigned char>(c)]);
}

}  // namespace dok::cp858
