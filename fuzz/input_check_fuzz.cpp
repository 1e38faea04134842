// Any first block as a chosen input: the check never reads past it, a block with a NUL is never
// taken for text, and the verdict does not depend on what follows a line of six fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dok;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  const InputKind kind = input_kind(block);
  if (block.find('\0') != std::string_view::npos && kind != InputKind::kBinary) std::abort();
  if (kind == InputKind::kText && input_kind(std::string(block) + "\n;;;;;x") != InputKind::kText) {
    std::abort();
  }
  return 0;
}
