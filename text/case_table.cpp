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
  const auto& table = upper_table();
  out->resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    (*out)[i] = static_cast<char>(table[static_cast<unsigned char>(s[i])]);
  }
}

}  // namespace dok::cp858
