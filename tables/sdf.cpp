#include "tables/sdf.h"

#include <cstring>

namespace dok {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kEof = 0x1A;

// The 8192-byte read buffer with its refill rule.
class TextReader {
 public:
  explicit TextReader(File& file) : file_(file) { fill(); }

  // Makes sure the next byte is in the buffer if the file has one; false at the end.
  bool available() {
    if (end_ - pos_ < 3 && last_full_) fill();
    return pos_ < end_;
  }
  char take() { return buf_[pos_++]; }
  char peek() const { return buf_[pos_]; }

 private:
  void fill() {
    size_t rest = end_ - pos_;
    std::memmove(buf_, buf_ + pos_, rest);
    pos_ = 0;
    end_ = rest;
    size_t want = sdf::kBufferSize - rest;
    size_t got = 0;
    if (file_.read(buf_ + rest, want, &got) != os::kOk) got = 0;  // a failed read reads nothing
    end_ += got;
    last_full_ = got == want;
  }

  File& file_;
  char buf_[sdf::kBufferSize];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool last_full_ = false;
};

}  // namespace

bool append_from_text(TableEnv& env, DbfTable& target, const std::string& name,
                      uint64_t* appended) {
  if (appended) *appended = 0;
  std::string file_name = dbf::with_default_extension(name, ".txt");
  std::unique_ptr<File> file;
  for (;;) {
    int rc = env.fs.open(file_name, OpenMode::kSharedReadOnly, &file);
    if (rc == os::kOk) break;
    Fault f = make_fault(sdf::kSubsystem, gen::kOpen, sdf::kSubOpen, file_name, {}, rc, true, true);
    if (env.faults.raise(f) != FaultAnswer::kRetry) return false;
  }

  TextReader in(*file);
  const size_t width = target.record_length() - 1;
  std::string line(width, ' ');
  for (;;) {
    size_t stored = 0;
    bool line_end = false;
    while (in.available()) {
      char c = in.take();
      if (c == kCr || c == kLf) {
        if (in.available()) {
          char n = in.peek();
          if ((n == kCr || n == kLf) && n != c) in.take();
        }
        line_end = true;
        break;
      }
      if (c == kEof) continue;
      if (stored < width) line[stored++] = c;
    }
    if (!line_end && stored == 0) break;
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(stored), line.end(), ' ');
    if (!target.append_blank()) break;
    target.put_record_bytes(line);
    if (appended) ++*appended;
  }
  file->close();
  return true;
}

}  // namespace dok
