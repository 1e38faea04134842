#include "app/input_file.h"

#include <algorithm>
#include <cstring>

namespace dok {
namespace {

constexpr size_t kBlock = 1 << 16;

}  // namespace

int Utf16AsUtf8File::read(void* buf, size_t n, size_t* got) {
  *got = 0;
  // A loader takes a short read for the end of the file: give all n unless the file ends.
  while (out_.size() - taken_ < n && !ended_) {
    out_.erase(0, taken_);
    taken_ = 0;
    std::string raw(kBlock, '\0');
    size_t in = 0;
    if (const int rc = file_.read_at(at_, raw.data(), raw.size(), &in); rc != os::kOk) {
      // What was read before the failure is not taken: the retry reads it again.
      return rc;
    }
    raw.resize(in);
    at_ += in;
    if (in == 0) {
      decoder_.finish(&out_);
      ended_ = true;
    } else {
      decoder_.feed(raw, &out_);
    }
  }
  const size_t k = std::min(n, out_.size() - taken_);
  std::memcpy(buf, out_.data() + taken_, k);
  taken_ += k;
  *got = k;
  return os::kOk;
}

int Utf16AsUtf8File::read_at(uint64_t, void*, size_t, size_t* got) {
  *got = 0;
  return os::kInvalidParameter;
}

std::string utf16_head_as_utf8(std::string_view head, bool big_endian) {
  Utf16Decoder d(big_endian);
  std::string out;
  d.feed(head.substr(std::min(head.size(), size_t{2})), &out);
  return out;  // a unit cut by the end of the head is left out: the file goes on
}

namespace {

// The file read unit by unit (a byte, or a UTF-16 unit), with one unit of look-ahead.
class UnitReader {
 public:
  UnitReader(File& f, size_t unit, bool big_endian, uint64_t start)
      : file_(f), unit_(unit), big_endian_(big_endian), at_(start), buf_start_(start) {}

  // The unit at the reader's position, without taking it; false at the end (or *rc on a
  // failed read).
  bool peek(uint32_t* v, int* rc) {
    if (!fill(rc)) return false;
    const size_t i = static_cast<size_t>(at_ - buf_start_);
    const auto a = static_cast<unsigned char>(buf_[i]);
    if (unit_ == 1) {
      *v = a;
    } else if (i + 1 >= buf_.size()) {
      *v = 0xFFFF;  // an odd byte at the end: a unit of its own, no line end
    } else {
      const auto b = static_cast<unsigned char>(buf_[i + 1]);
      *v = big_endian_ ? (a << 8 | b) : (b << 8 | a);
    }
    return true;
  }
  void take() { at_ = std::min<uint64_t>(at_ + unit_, buf_start_ + buf_.size()); }
  uint64_t offset() const { return at_; }

 private:
  bool fill(int* rc) {
    if (at_ + unit_ <= buf_start_ + buf_.size()) return true;
    if (ended_) return at_ < buf_start_ + buf_.size();
    std::string rest = buf_.substr(static_cast<size_t>(at_ - buf_start_));
    buf_start_ = at_;
    buf_.assign(kBlock, '\0');
    size_t got = 0;
    *rc = file_.read_at(at_ + rest.size(), buf_.data(), buf_.size(), &got);
    if (*rc != os::kOk) return false;
    buf_.resize(got);
    buf_.insert(0, rest);
    if (got == 0) ended_ = true;
    return at_ < buf_start_ + buf_.size();
  }

  File& file_;
  size_t unit_;
  bool big_endian_;
  uint64_t at_;
  uint64_t buf_start_;
  std::string buf_;
  bool ended_ = false;
};

// Copies the bytes [begin, end) of from to `to` at *out.
int copy_range(File& from, uint64_t begin, uint64_t end, File& to, uint64_t* out) {
  std::string block;
  while (begin < end) {
    block.resize(static_cast<size_t>(std::min<uint64_t>(kBlock, end - begin)));
    size_t got = 0;
    if (const int rc = from.read_at(begin, block.data(), block.size(), &got); rc != os::kOk)
      return rc;
    if (got == 0) return os::kReadFault;  // the file became shorter meanwhile
    if (const int rc = to.write_at(*out, block.data(), got); rc != os::kOk) return rc;
    begin += got;
    *out += got;
  }
  return os::kOk;
}

constexpr uint32_t kCr = 0x0D;
constexpr uint32_t kLf = 0x0A;
constexpr uint32_t kEof = 0x1A;

}  // namespace

int copy_lines(File& from, InputEncoding encoding, const std::vector<uint64_t>& lines, File& to,
               uint64_t* size) {
  *size = 0;
  // The mark: a UTF-16 file always has one; a UTF-8 file may.
  std::string_view mark = byte_order_mark(encoding);
  if (encoding == InputEncoding::kUtf8) {
    char head[3] = {};
    size_t got = 0;
    if (const int rc = from.read_at(0, head, 3, &got); rc != os::kOk) return rc;
    if (std::string_view(head, got) == kUtf8Bom) mark = kUtf8Bom;
  }
  if (lines.empty()) return os::kOk;
  if (!mark.empty()) {
    if (const int rc = to.write_at(0, mark.data(), mark.size()); rc != os::kOk) return rc;
    *size = mark.size();
  }
  UnitReader in(from, is_utf16(encoding) ? 2 : 1, encoding == InputEncoding::kUtf16Be, mark.size());
  auto next = lines.begin();
  int rc = os::kOk;
  for (uint64_t line = 1; next != lines.end(); ++line) {
    const uint64_t begin = in.offset();
    bool line_end = false;
    bool content = false;
    uint32_t v = 0;
    while (!line_end && in.peek(&v, &rc)) {
      in.take();
      if (v == kCr || v == kLf) {
        uint32_t w = 0;
        if (in.peek(&w, &rc) && (w == kCr || w == kLf) && w != v) in.take();
        line_end = true;
      } else if (v != kEof) {
        content = true;
      }
    }
    if (rc != os::kOk) return rc;
    if (!line_end && !content) break;  // the end of the file
    if (*next == line) {
      if ((rc = copy_range(from, begin, in.offset(), to, size)) != os::kOk) return rc;
      ++next;
    }
  }
  return os::kOk;
}

}  // namespace dok
