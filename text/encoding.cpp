#include "text/encoding.h"

#include "text/utf8.h"

namespace dok {
namespace {

// The longest UTF-8 sequence: fewer bytes than this at the end of a block may be cut by it.
constexpr size_t kLongestSequence = 4;

}  // namespace

void EncodingSniffer::feed(std::string_view block) {
  if (head_.size() < kUtf8Bom.size()) head_.append(block.substr(0, kUtf8Bom.size() - head_.size()));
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
  if (head_ == kUtf8Bom) return InputEncoding::kUtf8;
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
  return valid && multibyte ? InputEncoding::kUtf8 : InputEncoding::kWindows1252;
}

}  // namespace dok
