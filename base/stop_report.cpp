// The platform-free half of the stop request: what a recorded request means for the run (the
// Quit it throws, the exit code, the line on standard error). The recording itself is the
// platform's: signals in stop_request.cpp, console control events in win_stop_request.cpp.
#include "base/fault.h"
#include "base/stop_request.h"

namespace dok::stop {
namespace {

// The numbers the requests carry on every platform (those of POSIX).
constexpr int kHangUp = 1, kInterrupt = 2, kTerminate = 15;

const char* signal_name(int signo) {
  switch (signo) {
    case kHangUp:
      return "hang-up signal";
    case kTerminate:
      return "terminate signal";
    case kInterrupt:
      return "interrupt signal";
    default:
      return "signal";
  }
}

}  // namespace

void check() {
  if (requested() != 0) throw RunQuit{exit_code()};
}

int exit_code() {
  return 128 + requested();
}

std::string message(const std::string& program) {
  const int signo = requested();
  if (signo == 0) return {};
  if (terminal_gone()) return program + ": interrupted: the terminal is gone (hang-up)\n";
  return program + ": interrupted by " + signal_name(signo) + "\n";
}

}  // namespace dok::stop
