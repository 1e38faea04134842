/*
 * Records the first stop request, from a signal or from request(), and wakes key waits through a
 * pipe. Later requests change nothing until reset(). The handler doesn't end the run: that is left
 * to code that asks requested() or polls wake_fd().
 */
#include "base/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace dok::stop {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};
static_assert(SIGHUP == 1 && SIGINT == 2 && SIGTERM == 15, "the numbers stop_report.cpp names");

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_terminal_gone = 0;
// The self-pipe: [0] polled by key waits, [1] written once by the first request.
int g_pipe[2] = {-1, -1};

void make_pipe() {
  if (g_pipe[0] >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_pipe[1] = fds[1];
  g_pipe[0] = fds[0];
}

// Only what a signal handler may do: sig_atomic_t stores and write(2).
void record(int signo, bool from_terminal) {
  if (g_signal != 0) return;
  g_terminal_gone = from_terminal ? 1 : 0;
  // Stored last, so that whoever sees the request also finds its terminal flag set.
  g_signal = signo;
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
  }
}

extern "C" void on_signal(int signo) {
  record(signo, false);
}

sigset_t signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void install_signal_handlers() {
  make_pipe();
  for (int s : kSignals) {
    struct sigaction old {};
    // A signal ignored from the start stays ignored, as nohup arranges for SIGHUP.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int other : kSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESTART;
    ::sigaction(s, &sa, nullptr);
  }
}

int requested() {
  return g_signal;
}

void request(int signo, bool terminal_gone) {
  make_pipe();
  record(signo, terminal_gone);
}

bool terminal_gone() {
  return g_terminal_gone != 0;
}

int wake_fd() {
  make_pipe();
  return g_pipe[0];
}

void block_signals() {
  const sigset_t set = signal_set();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void reset() {
  // Unblocked before the flags are cleared, so that a signal held back until now is wiped as well.
  const sigset_t set = signal_set();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  g_signal = 0;
  g_terminal_gone = 0;
  if (g_pipe[0] >= 0) {
    char buf[64];
    // The pipe is non-blocking, so the read fails once it is empty and ends the loop.
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
  }
}

}  // namespace dok::stop
