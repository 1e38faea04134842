// A request to end the run early: a hang-up, terminate or interrupt signal, or the terminal gone
// away (end of input or a read error, which counts as a hang-up).
//
// Signal handlers can reach nothing but process-wide state, so this is the one global of the
// program: the handler only records the signal number (the first one wins) and writes a byte to
// a pipe, so that a key wait blocked in poll() wakes up. The run looks at the request at its safe
// points (between staging lines, between merge records, in every key wait) and there ends the
// way a Quit in the error box does: RunQuit unwinds to main(), which closes the tables (writing
// them out), leaves the terminal and reports. The exit code is 128 + the signal number.
#pragma once

#include <string>

namespace dok::stop {

// The signal numbers a request keeps, the POSIX ones on every platform (Windows' console events
// are given them too).
inline constexpr int kHangUp = 1, kInterrupt = 2;

// Handlers for SIGHUP, SIGTERM and SIGINT (SA_RESTART, so file operations are not cut short).
// A signal that is ignored when the program starts stays ignored: under nohup a hang-up is
// meant to be survived, and the run then ends when its terminal reports end of input.
// Install before the terminal starts, so the curses library keeps its hands off these signals.
void install_signal_handlers();

// The signal asked for, 0 when none.
int requested();
// Records a request from ordinary code (the terminal gone asks for SIGHUP); the first request
// wins. Safe in a signal handler too.
void request(int signo, bool terminal_gone = false);
// True when the request came from the terminal, not from a signal.
bool terminal_gone();

// Throws RunQuit{128 + signal} when a request is there. Called at the safe points.
void check();
// The exit code for a request: 128 + the signal number.
int exit_code();
// "dokimport: interrupted by hang-up signal", for standard error once the terminal is back.
std::string message(const std::string& program);

// A descriptor that turns readable once a request is made (never drained), for poll().
int wake_fd();

// Holds back the three signals from here on: the run is closing, and a second signal must not
// cut into that. Pending ones are dropped when the process ends.
void block_signals();

// For tests: forgets the request and unblocks the signals.
void reset();

}  // namespace dok::stop
