/*
 * Walks the frame stack backwards into one string, which stays empty without open frames.
 */
#include "base/call_trace.h"

namespace dok {

std::string CallTrace::report_lines() const {
  std::string out;
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    out += "\r\nCalled from ";
    out += it->name;
    out += '(' + std::to_string(it->line) + ")  ";
  }
  return out;
}

}  // namespace dok
