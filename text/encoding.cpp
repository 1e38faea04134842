#include "text/encoding.h"

namespace dok {
namespace {

// Length of the well-formed UTF-8 sequence at s[i]: 1..4; 0 when the bytes there are not one;
// -1 when s ends inside what could still become one.
int sequence_length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  int len;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  for (int k = 1; k < len; ++k) {
    if (i + static_cast<size_t>(k) >= s.size()) return -1;
    const unsigned char n = b(static_cast<size_t>(k));
    if (k == 1 ? (n < lo || n > hi) : (n & 0xC0) != 0x80) return 0;
  }
  return len;
}

}  // namespace

void EncodingSniffer::feed(std::string_view block) {
  if (head_.size() < kUtf8Bom.size()) head_.append(block.substr(0, kUtf8Bom.size() - head_.size()));
  if (!valid_) return;
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_;
    joined.append(block);
    block = joined;
    pending_.clear();
  }
  for (size_t i = 0; i < block.size();) {
    if (static_cast<unsigned char>(block[i]) < 0x80) {
      ++i;
      continue;
    }
    const int len = sequence_length(block, i);
    if (len < 0) {
      pending_.assign(block.substr(i));
      return;
    }
    if (len == 0) {
      valid_ = false;
      return;
    }
    multibyte_ = true;
    i += static_cast<size_t>(len);
  }
}

InputEncoding EncodingSniffer::encoding() const {
  if (head_ == kUtf8Bom) return InputEncoding::kUtf8;
  return valid_ && multibyte_ && pending_.empty() ? InputEncoding::kUtf8
                                                  : InputEncoding::kWindows1252;
}

}  // namespace dok
