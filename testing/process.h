// Runs another program for a test or benchmark and collects what it wrote: the one place where
// tests start processes (tmux, our own programs, the independent readers in python and perl).
//
//   ProcessResult r = run_process({doktool, "check", "dok"}, {.cwd = dir, .merge_stderr = true});
//   EXPECT_EQ(r.status, 0) << r.out;
#pragma once

#include <string>
#include <vector>

namespace dok::testing {

struct ProcessOptions {
  std::string cwd{};          // where the program runs; empty: our own directory
  bool merge_stderr = false;  // standard error into `out`, interleaved as written (2>&1)
  bool new_session = false;   // a session of its own: no controlling terminal (setsid)
};

struct ProcessResult {
  int status = -1;  // the exit code; -1 when the program could not start or ended by a signal
  std::string out;  // standard output
  std::string err;  // standard error, unless merged into out
};

// Runs argv[0] (looked up in PATH when it has no '/') with the arguments argv[1..], standard
// input from the null device, and waits until it has ended and both its outputs are closed.
// A daemon the program leaves behind (a tmux server) gets none of our descriptors.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The same for a command line of sh: run_process({"/bin/sh", "-c", command}, options).
ProcessResult run_shell(const std::string& command, const ProcessOptions& options = {});

// Quotes a word for sh, so that it stays one word whatever it holds.
std::string shell_quote(const std::string& word);

}  // namespace dok::testing
