// Any bytes as a colour settings file: every record read must be well formed, nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/colour_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  dok::read_mem_records(bytes, [&](dok::MemValue&& v) {
    if (v.name.size() > 10 || v.text.size() > 65534 || v.date < 0 || v.millis < 0) __builtin_trap();
    total += 32 + v.text.size();
  });
  if (total > size) __builtin_trap();
  return 0;
}
