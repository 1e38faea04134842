// stream_progress on a POSIX terminal (the Windows console's is win_progress_line.cpp): the
// line is redrawn in place with a carriage return and cleared to its end with the terminal's
// erase-line sequence.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "console/progress.h"

namespace dok {

Progress::Sink stream_progress(std::FILE* out, std::string label) {
  Progress::Sink sink;
  const int fd = fileno(out);
  if (fd < 0 || isatty(fd) == 0) return sink;
  winsize ws{};
  const int cols = ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  const int width = std::min(cols, 80) - 1;  // the last column would wrap on some terminals
  sink.show = [out, label = std::move(label), width](uint64_t done, uint64_t total) {
    std::fprintf(out, "\r%s\033[K", progress_text(label, done, total, width).c_str());
    std::fflush(out);
  };
  sink.hide = [out] {
    std::fputs("\r\033[K", out);
    std::fflush(out);
  };
  return sink;
}

}  // namespace dok
