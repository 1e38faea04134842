// Any bytes as language.ini: the line reader gives what reading byte by byte would, as far as
// the language words can tell, and never holds more than its limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "lang/language_ini.h"

namespace {

class MemoryFile : public dok::PositionedFile {
 public:
  explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
  int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = offset < bytes_.size() ? std::min(n, bytes_.size() - offset) : 0;
    if (*got) std::memcpy(buf, bytes_.data() + offset, *got);
    return dok::os::kOk;
  }
  int write_at(uint64_t, const void*, size_t) override { return dok::os::kWriteFault; }
  int size(uint64_t* out) override { return *out = bytes_.size(), dok::os::kOk; }
  int truncate(uint64_t) override { return dok::os::kWriteFault; }
  int flush() override { return dok::os::kOk; }
  int close() override { return dok::os::kOk; }

 private:
  std::string_view bytes_;
};

// The line as the one-byte-at-a-time reading gets it.
std::string reference_line(std::string_view bytes) {
  std::string line;
  for (char c : bytes) {
    if (c == '\0') break;
    line += c;
    if (c == '\n') break;
  }
  std::erase(line, '\n');
  std::erase(line, '\r');
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryFile f(bytes);
  const std::string got = dok::LANG_READ_TEXT(f, 16);
  const std::string want = reference_line(bytes);
  if (got.size() > 17) std::abort();
  if (want.size() <= 16 ? got != want : got != want.substr(0, 17)) std::abort();
  return 0;
}
