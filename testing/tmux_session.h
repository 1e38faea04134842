// Runs a program of ours in a real terminal: a private tmux server with one 80x25 pane (no
// status line), keys sent with send-keys, the screen read back with capture-pane. The one tmux
// driver of the tests; capture-pane -e output is read cell by cell by StyledScreen.
//
// Each session has its own server socket, so tests can run in parallel; the destructor kills the
// server. Waits poll the screen until a condition holds, with the timeout only as a guard.
//
//   TmuxSession s("exec " + shell_quote(doktool) + " choose", {.cwd = dir});
//   ASSERT_TRUE(s.wait_for_text("file01.csv"));
//   s.send_keys({"PageDown"});
//   ASSERT_TRUE(s.wait_for([](const std::string& screen) { ... }));
//   s.send_keys({"Enter"});
//   int status;
//   ASSERT_TRUE(s.wait_for_exit(&status));  // the pane stays, showing what the program left
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace dok::testing {

class TmuxSession {
 public:
  struct Options {
    std::string cwd = ".";
    int cols = 80;
    int rows = 25;
    // Set for the program; LANG defaults to C.UTF-8.
    std::map<std::string, std::string> env = {{"LANG", "C.UTF-8"}};
  };

  // Starts command (run by sh) in the pane.
  TmuxSession(const std::string& command, const Options& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  // Any other tmux command, sent to this session's server: {"resize-window", "-t", "main", ...}.
  ProcessResult command(std::vector<std::string> args) const;

  // Keys by tmux name ("Down", "PageUp", "Enter", "Escape", "C-c", "F5") or plain characters.
  void send_keys(const std::vector<std::string>& keys);
  // Text sent as it is, byte for byte (UTF-8 characters, escape sequences).
  void send_literal(const std::string& text);
  // From now on every byte the program writes to the terminal is appended to the file path.
  void record_output(const std::string& path);

  // The pane's text, one line per row; once wait_for_exit has seen the program end, what it
  // left on the terminal (as last_screen() then).
  std::string screen();
  // The same with escape sequences for colours and attributes (capture-pane -e).
  std::string screen_with_attrs();
  std::vector<std::string> lines();
  // last_screen() split into lines.
  std::vector<std::string> last_lines() const;

  // Polls the screen until pred holds; false when timeout passes first. last_screen() keeps the
  // screen seen last, for failure messages.
  bool wait_for(const std::function<bool(const std::string&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(15));
  bool wait_for_text(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits until the program has ended; *status gets its exit status (128 + N after signal N, as
  // sh reports it), last_screen() what the program left on the terminal (history included,
  // trailing blank lines cut).
  bool wait_for_exit(int* status, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  const std::string& last_screen() const { return last_screen_; }

 private:
  // What the ended program left: history included, trailing blank lines and tmux's note cut.
  std::string left_on_screen() const;

  std::string socket_;
  std::unique_ptr<TempDir> config_dir_;
  std::string status_path_;  // the command's exit status, written by the pane's shell
  bool started_ = false;
  bool exited_ = false;
  std::string last_screen_;
};

}  // namespace dok::testing
