#include "text/encoding.h"

#include "text/utf8.h"

namespace dok {
namespace {

// The longest UTF-8 sequence: fewer bytes than this at the end of a block may be cut by it.
constexpr size_t kLongestSequence = 4;
constexpr size_t kLongestMark = 3;

}  // namespace

std::string_view byte_order_mark(InputEncoding e) {
  switch (e) {
    case InputEncoding::kUtf16Le:
      return kUtf16LeBom;
    case InputEncoding::kUtf16Be:
      return kUtf16BeBom;
    default:
      return "";
  }
}

void EncodingSniffer::feed(std::string_view block) {
  if (head_.size() < kLongestMark) head_.append(block.substr(0, kLongestMark - head_.size()));
  for (const char ch : block) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) continue;
    if (c >= 0xC0 && c != 0xE1) upper_letters_ = true;
    if (c <= 0x9F) {
      low_half_ = true;
      if (c == 0x80 || (c >= 0x91 && c <= 0x93) || c == 0x96 || c == 0x97) windows_only_ = true;
    }
  }
  if (!valid_) return;
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(block);
    block = joined;
    pending_.clear();
  }
  for (size_t i = 0; i < block.size();) {
    if (static_cast<unsigned char>(block[i]) < 0x80) {
      ++i;
      continue;
    }
    // A sequence near the end of the block is judged with the next block (or at the end).
    if (block.size() - i < kLongestSequence) {
      pending_.assign(block.substr(i));
      return;
    }
    char32_t cp = 0;
    const size_t len = utf8_decode(block, i, &cp);
    if (len == 0) {
      valid_ = false;
      return;
    }
    multibyte_ = true;
    i += len;
  }
}

InputEncoding EncodingSniffer::encoding() const {
  if (head_.starts_with(kUtf8Bom)) return InputEncoding::kUtf8;
  if (head_.starts_with(kUtf16LeBom)) return InputEncoding::kUtf16Le;
  if (head_.starts_with(kUtf16BeBom)) return InputEncoding::kUtf16Be;
  bool valid = valid_;
  bool multibyte = multibyte_;
  // What was held back from the last block, judged as the end of the file.
  for (size_t i = 0; valid && i < pending_.size();) {
    char32_t cp = 0;
    const size_t len = utf8_decode(pending_, i, &cp);
    valid = len != 0;
    multibyte = multibyte || len > 1;
    i += len;
  }
  if (valid && multibyte) return InputEncoding::kUtf8;
  if (low_half_ && !upper_letters_ && !windows_only_) return InputEncoding::kCodePage858;
  return InputEncoding::kWindows1252;
}

}  // namespace dok
