// stream_progress on the Windows console (the POSIX terminal's is posix_progress_line.cpp).
// The console takes no escape sequences unless a mode asks for it, so the line is written
// through WriteConsoleW as UTF-16 after a carriage return, padded with blanks to its full width
// so that nothing of a longer line before stays; hiding blanks it out the same way. The stream is
// flushed first, so what was printed before stays in front of the line.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "console/progress.h"

namespace dok {
namespace {

// Writes "\r" and text (UTF-8, invalid bytes as U+FFFD) to the console h.
void write_line(std::FILE* out, HANDLE h, const std::string& text) {
  std::fflush(out);
  std::wstring wide = L"\r";
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n > 0) {
    wide.resize(1 + static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data() + 1, n);
  }
  DWORD written = 0;
  WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace

Progress::Sink stream_progress(std::FILE* out, std::string label) {
  Progress::Sink sink;
  const int fd = _fileno(out);
  const HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) return sink;
  const int cols = info.dwSize.X > 0 ? info.dwSize.X : 80;
  // The last column would move the cursor to the next line.
  const size_t width = static_cast<size_t>(std::min(cols, 80) - 1);
  sink.show = [out, h, label = std::move(label), width](uint64_t done, uint64_t total) {
    std::string text = progress_text(label, done, total, static_cast<int>(width));
    text.resize(std::max(text.size(), width), ' ');
    write_line(out, h, text);
  };
  sink.hide = [out, h, width] { write_line(out, h, std::string(width, ' ') + "\r"); };
  return sink;
}

}  // namespace dok
