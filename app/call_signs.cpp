#include "app/call_signs.h"

namespace dok {
namespace {

bool word_byte(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
         c >= 0x80;
}

}  // namespace

bool in_callsigns(std::string_view field, std::string_view call) {
  if (call.empty()) return false;
  size_t at = 0;
  while (at < field.size()) {
    if (field[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = field.find(' ', at);
    if (end == std::string_view::npos) end = field.size();
    std::string_view entry = field.substr(at, end - at);
    if (const size_t colon = entry.find(':'); colon != std::string_view::npos)
      entry.remove_prefix(colon + 1);
    if (entry == call) return true;
    at = end;
  }
  return false;
}

bool in_memo(std::string_view memo, std::string_view call) {
  if (call.empty()) return false;
  for (size_t at = memo.find(call); at != std::string_view::npos; at = memo.find(call, at + 1)) {
    const bool before = at > 0 && word_byte(memo[at - 1]);
    const size_t after = at + call.size();
    if (!before && !(after < memo.size() && word_byte(memo[after]))) return true;
  }
  return false;
}

}  // namespace dok
