#include "text/umlaut.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace dok {
namespace {

constexpr std::array<unsigned char, 256> make_map() {
  std::array<unsigned char, 256> m{};
  for (unsigned b = 0; b < 256; ++b) m[b] = static_cast<unsigned char>(b);
  m[0xC4] = 0x8E;  // Ä
  m[0xD6] = 0x99;  // Ö
  m[0xDC] = 0x9A;  // Ü
  m[0xE4] = 0x84;  // ä
  m[0xF6] = 0x94;  // ö
  m[0xFC] = 0x81;  // ü
  m[0xDF] = 0xE1;  // ß
  return m;
}
constexpr std::array<unsigned char, 256> kMap = make_map();

}  // namespace

std::string WIN2DOSUML(std::string_view s) {
  std::string out;
  WIN2DOSUML(s, &out);
  return out;
}

void WIN2DOSUML(std::string_view s, std::string* out) {
  out->assign(s);
  // The seven bytes are all above 0x7F: eight bytes at a time, only those with such a byte are
  // looked at one by one.
  char* p = out->data();
  const size_t n = out->size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((word & 0x8080808080808080u) == 0) continue;
    for (size_t k = i; k < i + 8; ++k)
      p[k] = static_cast<char>(kMap[static_cast<unsigned char>(p[k])]);
  }
  for (; i < n; ++i) p[i] = static_cast<char>(kMap[static_cast<unsigned char>(p[i])]);
}

}  // namespace dok
