// The announcements file as the staging reads it, whatever its encoding: a UTF-16 file is read
// as UTF-8 (so the loader's lines and the line check are those of a UTF-8 file), and the lines
// a run rejects are copied from the file byte for byte, in its own encoding, for the user to fix
// and import again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"
#include "text/encoding.h"
#include "text/input_decode.h"

namespace dok {

// A UTF-16 file (from just behind its byte-order mark) read sequentially as UTF-8. Only read()
// is offered: read_at and every change are refused (kInvalidParameter). A read of the file
// that fails is handed on, and the next read() tries the same bytes again.
class Utf16AsUtf8File : public File {
 public:
  Utf16AsUtf8File(File& utf16, bool big_endian) : file_(utf16), decoder_(big_endian) {}

  int read(void* buf, size_t n, size_t* got) override;
  int read_at(uint64_t, void*, size_t, size_t* got) override;
  int write_at(uint64_t, const void*, size_t) override { return os::kInvalidParameter; }
  int size(uint64_t*) override { return os::kInvalidParameter; }
  int truncate(uint64_t) override { return os::kInvalidParameter; }
  int flush() override { return os::kInvalidParameter; }
  int close() override { return file_.close(); }

 private:
  File& file_;
  Utf16Decoder decoder_;
  uint64_t at_ = 2;  // behind the mark
  bool ended_ = false;
  std::string out_;  // decoded, not yet handed out
  size_t taken_ = 0;
};

// The first bytes of a UTF-16 file (its mark included) as UTF-8, for the look at what it is.
std::string utf16_head_as_utf8(std::string_view head, bool big_endian);

// Copies the lines numbered in `lines` (ascending, counted from 1 as the loader counts them:
// CR, LF, CR LF and LF CR end one line, 0x1A is no part of one) from `from` to the start of
// `to`, each as it stands in the file with its line end. The file's byte-order mark goes first
// when it has one. Returns the OS code of the first read or write that failed; *size receives
// the bytes written.
int copy_lines(File& from, InputEncoding encoding, const std::vector<uint64_t>& lines, File& to,
               uint64_t* size);

}  // namespace dok
