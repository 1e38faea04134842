#include "tables/sdf.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "fs/names.h"
#include "tables/open_retry.h"

namespace dok {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kEof = 0x1A;

// The 8192-byte read buffer with its refill rule.
class TextReader {
 public:
  TextReader(TableEnv& env, File& file, const std::string& name)
      : env_(env), file_(file), name_(name) {
    fill();
  }

  // Makes sure the next byte is in the buffer if the file has one; false at the end.
  bool available() {
    if (end_ - pos_ < 3 && last_full_) fill();
    return pos_ < end_;
  }
  char take() { return buf_[pos_++]; }
  // Takes the bytes up to the next CR, LF or 0x1A, as far as they can be taken without a refill
  // (the refill comes where available() would make it for a byte at a time).
  std::string_view take_plain() {
    const size_t limit = last_full_ ? std::max(end_, size_t{2}) - 2 : end_;
    size_t i = pos_;
    while (i < limit && buf_[i] != kCr && buf_[i] != kLf && buf_[i] != kEof) ++i;
    const std::string_view plain(buf_ + pos_, i - pos_);
    pos_ = i;
    return plain;
  }
  char peek() const { return buf_[pos_]; }

 private:
  void fill() {
    size_t rest = end_ - pos_;
    std::memmove(buf_, buf_ + pos_, rest);
    pos_ = 0;
    end_ = rest;
    const size_t want = sdf::kBufferSize - rest;
    size_t total = 0;
    while (!failed_) {
      size_t got = 0;
      const int rc = file_.read(buf_ + rest + total, want - total, &got);
      total += got;  // what came before the failure counts
      if (rc == os::kOk) break;
      Fault f = make_fault(sdf::kSubsystem, gen::kRead, sdf::kSubRead, name_, {}, rc, true, true);
      if (env_.faults.raise(f) != FaultAnswer::kRetry) failed_ = true;
    }
    end_ += total;
    last_full_ = !failed_ && total == want;
  }

  TableEnv& env_;
  File& file_;
  const std::string& name_;
  bool failed_ = false;  // a read failed and was given up: the file ends here
  char buf_[sdf::kBufferSize];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool last_full_ = false;
};

}  // namespace

std::string text_file_name(const std::string& name) {
  return names::with_default_extension(name, ".txt");
}

std::unique_ptr<File> open_text_file(TableEnv& env, const std::string& name,
                                     const std::function<int(const std::string&)>& admit) {
  const std::string file_name = text_file_name(name);
  return open_with_retry(env.faults, {sdf::kSubsystem, gen::kOpen, sdf::kSubOpen, file_name},
                         [&](std::unique_ptr<File>* out) {
                           int rc = admit ? admit(file_name) : os::kOk;
                           if (rc == os::kOk)
                             rc = env.fs.open(file_name, OpenMode::kSharedReadOnly, out);
                           return rc;
                         });
}

bool append_from_text(TableEnv& env, DbfTable& target, const std::string& name,
                      uint64_t* appended) {
  if (appended) *appended = 0;
  std::unique_ptr<File> file = open_text_file(env, name);
  if (!file) return false;
  append_from_text(env, target, *file, text_file_name(name), appended);
  return true;
}

void append_from_text(TableEnv& env, DbfTable& target, File& file, const std::string& file_name,
                      uint64_t* appended, const LineHook* hook) {
  if (appended) *appended = 0;
  TextReader in(env, file, file_name);
  const size_t width = target.record_length() - 1;
  const size_t keep = hook ? std::max(width, hook->keep) : width;
  std::string line(keep, ' ');
  std::string image;
  for (;;) {
    size_t stored = 0;
    bool line_end = false;
    bool longer = false;
    while (in.available()) {
      const std::string_view plain = in.take_plain();
      if (!plain.empty()) {
        const size_t n = std::min(plain.size(), keep - stored);
        line.replace(stored, n, plain.substr(0, n));
        stored += n;
        longer = longer || n < plain.size();
        continue;
      }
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
      if (stored < keep) {
        line[stored++] = c;
      } else {
        longer = true;
      }
    }
    if (!line_end && stored == 0) break;
    std::string_view record;
    if (hook) {
      image.clear();
      hook->line(std::string_view(line).substr(0, stored), longer, &image);
      image.resize(width, ' ');
      record = image;
    } else {
      std::fill(line.begin() + static_cast<std::ptrdiff_t>(stored), line.end(), ' ');
      record = line;
    }
    if (!target.append_blank()) break;
    target.put_record_bytes(record);
    if (appended) ++*appended;
  }
  (void)file.close();  // only read: nothing of ours to lose
}

}  // namespace dok
