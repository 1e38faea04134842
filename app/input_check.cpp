/*
 * Classifies a block of input in two passes, control bytes first, then semicolons per line.
 */
#include "app/input_check.h"

namespace dok {

InputKind input_kind(std::string_view block) {
  // The whole block is searched before semicolons count, so a NUL behind a sound line still gives
  // kBinary.
  for (const char ch : block) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != 0x1A) {
      return InputKind::kBinary;
    }
  }
  bool any_text = false;
  int semicolons = 0;
  for (const char c : block) {
    if (c == '\r' || c == '\n') {
      semicolons = 0;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\f' && c != 0x1A) any_text = true;
    if (c == ';' && ++semicolons == 5) return InputKind::kText;
  }
  return any_text ? InputKind::kNoAnnouncement : InputKind::kText;
}

}  // namespace dok
