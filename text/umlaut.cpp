#include "text/umlaut.h"

#include <array>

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
  out->resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    (*out)[i] = static_cast<char>(kMap[static_cast<unsigned char>(s[i])]);
  }
}

}  // namespace dok
