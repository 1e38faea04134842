// The stop request on Windows (the POSIX one is stop_request.cpp): the console's control events
// take the place of the signals. Ctrl+C and Ctrl+Break count as an interrupt (2), closing the
// window, logging off and shutting down as a hang-up (1). There is no descriptor to poll: the
// console terminal looks at requested() while it waits for a key. The handler of the last three
// never returns: the process ends from the main thread, at its next safe point.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

#include "base/stop_request.h"

namespace dok::stop {
namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_terminal_gone{false};
std::atomic<bool> g_blocked{false};

void record(int signo, bool gone) {
  if (g_blocked) return;
  int none = 0;
  if (g_signal.compare_exchange_strong(none, signo)) g_terminal_gone = gone;
}

BOOL WINAPI on_control(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      record(kInterrupt, false);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      record(kHangUp, false);
      // Windows ends the process as soon as this handler returns, and on its own some seconds
      // after the event. The main thread is to end it first, at its next safe point, with an
      // unfinished import undone and the tables closed: this thread waits until then, as the
      // process ends with it.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void install_signal_handlers() {
  SetConsoleCtrlHandler(on_control, TRUE);
}

int requested() {
  return g_signal;
}

void request(int signo, bool terminal_gone) {
  record(signo, terminal_gone);
}

bool terminal_gone() {
  return g_terminal_gone;
}

int wake_fd() {
  return -1;
}

void block_signals() {
  g_blocked = true;
}

void reset() {
  g_blocked = false;
  g_signal = 0;
  g_terminal_gone = false;
}

}  // namespace dok::stop
