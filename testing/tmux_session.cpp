#include "testing/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace dok::testing {

namespace {

std::atomic<int> session_counter{0};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const Options& options)
    : socket_("dok-test-" + std::to_string(::getpid()) + "-" + std::to_string(session_counter++)),
      config_dir_(std::make_unique<TempDir>("dok-tmux-")) {
  const std::string config = (config_dir_->path() / "tmux.conf").string();
  {
    std::ofstream conf(config);
    conf << "set -g status off\n"
            "set -g remain-on-exit on\n"
            "set -g default-terminal tmux-256color\n"
            "set -s escape-time 0\n";
  }
  // The exit status goes to a file of ours: tmux does not always collect a pane's status (a
  // loaded server was seen leaving the pane's process a zombie), so pane_dead_status can't be
  // relied on.
  status_path_ = (config_dir_->path() / "status").string();
  std::string env_prefix = "env";
  for (const auto& [name, value] : options.env) env_prefix += " " + name + "=" + shell_quote(value);
  const std::string shell_command =
      env_prefix + " sh -c " + shell_quote(command) + "; echo $? > " + shell_quote(status_path_);
  const ProcessResult r =
      run_process({"tmux", "-L", socket_, "-f", config, "new-session", "-d", "-s", "main", "-x",
                   std::to_string(options.cols), "-y", std::to_string(options.rows), "-c",
                   options.cwd, shell_command});
  started_ = r.status == 0;
}

TmuxSession::~TmuxSession() {
  command({"kill-server"});
}

ProcessResult TmuxSession::command(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  return run_process(args);
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  command(args);
}

void TmuxSession::send_literal(const std::string& text) {
  command({"send-keys", "-t", "main", "-l", text});
}

void TmuxSession::record_output(const std::string& path) {
  command({"pipe-pane", "-o", "-t", "main", "cat >> " + shell_quote(path)});
}

std::string TmuxSession::screen() {
  if (exited_) return left_on_screen();
  return command({"capture-pane", "-p", "-t", "main"}).out;
}

std::string TmuxSession::screen_with_attrs() {
  return command({"capture-pane", "-p", "-e", "-t", "main"}).out;
}

std::vector<std::string> TmuxSession::lines() {
  return split_lines(screen());
}

std::vector<std::string> TmuxSession::last_lines() const {
  return split_lines(last_screen_);
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& pred,
                           std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    last_screen_ = screen();
    if (pred(last_screen_)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::wait_for_exit(int* status, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Ended once the status is written and tmux has read the terminal to its end (the pane is
    // dead when the terminal is closed on every side), so the screen holds all the program wrote.
    const std::string written = read_file(status_path_);
    if (!written.empty() && written.back() == '\n' &&
        command({"display-message", "-p", "-t", "main", "#{pane_dead}"}).out == "1\n") {
      *status = std::atoi(written.c_str());
      exited_ = true;
      last_screen_ = left_on_screen();
      return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string TmuxSession::left_on_screen() const {
  // tmux announces the dead pane on the bottom row with a line feed, which scrolls the top row
  // into the history: read the history too and leave out the announcement.
  const std::string all = command({"capture-pane", "-p", "-S", "-", "-t", "main"}).out;
  std::string left;
  for (const std::string& line : split_lines(all))
    if (line.rfind("Pane is dead", 0) != 0) left += line + "\n";
  while (left.size() >= 2 && left.compare(left.size() - 2, 2, "\n\n") == 0) left.pop_back();
  return left;
}

}  // namespace dok::testing
