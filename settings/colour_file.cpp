#include "settings/colour_file.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "tables/open_retry.h"

namespace dok {
namespace {

double decode_double(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A double cut to a whole day number; anything outside the valid day numbers is the empty date.
int32_t day_from_double(double d) {
  if (!std::isfinite(d)) return 0;
  const double t = std::trunc(d);
  if (t < 0 || t > 5373484) return 0;  // 31 December 9999
  return static_cast<int32_t>(t);
}

}  // namespace

void read_mem_records(const MemSource& source, const std::function<void(MemValue&&)>& sink) {
  unsigned char h[32];
  std::string value;
  for (;;) {
    if (source(reinterpret_cast<char*>(h), 32) < 32) return;
    MemValue v;
    size_t name_len = 0;
    while (name_len < 10 && h[name_len] != 0) ++name_len;
    v.name.assign(reinterpret_cast<const char*>(h), name_len);
    v.type = static_cast<char>(h[11] & 0x7F);
    size_t len = 0;
    switch (v.type) {
      case 'C':
        len = h[16] + 256u * h[17];
        break;
      case 'N':
      case 'D':
      case 'T':
        len = 8;
        break;
      case 'L':
        len = 1;
        break;
      default:
        continue;  // unknown type: no value bytes, the next header follows
    }
    value.resize(len);
    if (source(value.data(), len) < len) return;  // cut short: dropped, and nothing follows
    const auto* b = reinterpret_cast<const unsigned char*>(value.data());
    switch (v.type) {
      case 'C':
        // The length counts the closing NUL; a length of 0 is read as the empty text.
        v.text.assign(value.data(), len == 0 ? 0 : len - 1);
        break;
      case 'N':
        v.number = decode_double(b);
        v.decimals = h[17];
        v.width = h[17] != 0 ? h[16] - (h[17] + 1) : h[16];
        break;
      case 'D':
        v.date = day_from_double(decode_double(b));
        break;
      case 'L':
        v.logical = b[0] != 0;
        break;
      case 'T': {
        const double d = decode_double(b);
        const double ms = std::floor(d * 86400000.0 + 0.5);
        if (std::isfinite(ms) && ms >= 0 && ms < 5373485.0 * 86400000.0) {
          const auto total = static_cast<int64_t>(ms);
          v.date = static_cast<int32_t>(total / 86400000);
          v.millis = static_cast<int32_t>(total % 86400000);
        }
        break;
      }
    }
    sink(std::move(v));
  }
}

void read_mem_records(std::string_view bytes, const std::function<void(MemValue&&)>& sink) {
  size_t pos = 0;
  read_mem_records(
      [&](char* buf, size_t n) {
        const size_t k = std::min(n, bytes.size() - pos);
        std::memcpy(buf, bytes.data() + pos, k);
        pos += k;
        return k;
      },
      sink);
}

bool restore_mem_file(FileSystem& fs, FaultHandler& faults, const std::string& name,
                      const std::function<void(MemValue&&)>& sink) {
  // A settings file in use or refused costs only the colours: no report, the run goes on.
  std::unique_ptr<File> file = open_with_retry(
      fs, faults, name + ".mem", OpenMode::kSharedReadOnly,
      {runtime::kSubsystem, gen::kOpen, runtime::kSubOpen, name, os::kSharingViolation});
  if (!file) return false;
  read_mem_records(
      [&](char* buf, size_t n) {
        size_t total = 0;
        while (total < n) {
          size_t got = 0;
          if (file->read(buf + total, n - total, &got) != os::kOk || got == 0) break;
          total += got;
        }
        return total;
      },
      sink);
  (void)file->close();  // only read: nothing of ours to lose
  return true;
}

}  // namespace dok
