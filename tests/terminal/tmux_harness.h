// Runs a program of ours in a real terminal: a private tmux server with one 80x25 pane (no
// status line), keys sent with send-keys, the screen read back with capture-pane.
//
// Each session has its own server socket, so tests can run in parallel; the destructor kills the
// server. Waits poll the screen until a condition holds, with the timeout only as a guard.
//
//   TmuxSession s("exec " + doktool() + " choose", {.cwd = dir});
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
#include <string>
#include <vector>

namespace dok::test {

// Quotes a word for sh.
std::string shell_quote(const std::string& word);
// Runs argv (no shell); returns its exit status (-1 when it couldn't run), standard output in
// *out when given.
int run_command(const std::vector<std::string>& argv, std::string* out = nullptr);
// A fresh empty directory under the system's temporary directory, removed by the caller (or
// left for inspection).
std::string make_temp_dir(const std::string& prefix);
// Creates an empty file dir/name.
void touch_file(const std::string& dir, const std::string& name);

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
  // The server's socket name, for further tmux commands (tmux -L socket ...).
  const std::string& socket() const { return socket_; }

  // Keys by tmux name ("Down", "PageUp", "Enter", "Escape", "C-c", "F5") or plain characters.
  void send_keys(const std::vector<std::string>& keys);
  // Text sent as it is, byte for byte (UTF-8 characters, escape sequences).
  void send_literal(const std::string& text);

  // The pane's text, one line per row.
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
  // Waits until the program has ended; *status gets its exit status, last_screen() what the
  // program left on the terminal (history included, trailing blank lines cut).
  bool wait_for_exit(int* status, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  const std::string& last_screen() const { return last_screen_; }

 private:
  std::vector<std::string> tmux(std::vector<std::string> args) const;

  std::string socket_;
  std::string config_;
  bool started_ = false;
  std::string last_screen_;
};

}  // namespace dok::test
