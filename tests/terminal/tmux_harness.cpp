/*
 * Drives a program inside a private tmux server by running the tmux command line once per
 * operation. The constructor writes a config file and starts a detached session; key sending,
 * screen capture and exit queries then go through run_command, with the session's socket name
 * added by tmux(). The waits poll tmux and keep what they saw in last_screen_, which last_lines()
 * splits without asking tmux again. The destructor stops the server before it removes the config
 * file and its directory.
 */
#include "tests/terminal/tmux_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace dok::test {

std::string shell_quote(const std::string& word) {
  std::string q = "'";
  // A single quote can't stand inside single quotes, so it closes the word, adds an escaped quote
  // and reopens: a'b becomes 'a'\''b'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int run_command(const std::vector<std::string>& argv, std::string* out) {
  int pipe_fds[2];
  // Close-on-exec, so a daemon the command leaves behind (the tmux server) can't hold the pipe.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  // These pointers borrow argv's strings, so argv must stay unchanged until the spawn below
  // returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end has to be closed before the read loop, or read would never see end of
  // file. Reading to the end before waitpid keeps a child with more output than the pipe holds
  // from blocking forever.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  // Checked after the loop so that both pipe ends are closed on this path too; with no child
  // holding the write end, the loop ended at once.
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  if (out) *out = text;
  // A command killed by a signal has no exit status and gives -1, as a failed spawn does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string make_temp_dir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return "";
  return buf.data();
}

void touch_file(const std::string& dir, const std::string& name) {
  std::ofstream(dir + "/" + name, std::ios::binary).flush();
}

namespace {
// Tells the sessions of one process apart; the process id in the socket name separates parallel
// test processes.
std::atomic<int> session_counter{0};
}

TmuxSession::TmuxSession(const std::string& command, const Options& options) {
  socket_ = "dok-test-" + std::to_string(::getpid()) + "-" + std::to_string(session_counter++);
  config_ = make_temp_dir("dok-tmux-") + "/tmux.conf";
  {
    // The inner scope closes the stream, so the settings are on disk before tmux reads them.
    // remain-on-exit keeps the dead pane for wait_for_exit to query.
    std::ofstream conf(config_);
    conf << "set -g status off\n"
            "set -g remain-on-exit on\n"
            "set -g default-terminal tmux-256color\n"
            "set -s escape-time 0\n";
  }
  std::string env_prefix = "exec env";
  for (const auto& [name, value] : options.env) env_prefix += " " + name + "=" + shell_quote(value);
  // Quoted once more because tmux hands the whole string to a shell: command "ls" with the default
  // options gives exec env LANG='C.UTF-8' sh -c 'ls'.
  const std::string shell_command = env_prefix + " sh -c " + shell_quote(command);
  const int status = run_command({"tmux", "-L", socket_, "-f", config_, "new-session", "-d", "-s",
                                  "main", "-x", std::to_string(options.cols), "-y",
                                  std::to_string(options.rows), "-c", options.cwd, shell_command});
  // True means that tmux created the session, not that the command in it ran successfully.
  started_ = status == 0;
}

TmuxSession::~TmuxSession() {
  run_command({"tmux", "-L", socket_, "kill-server"});
  std::remove(config_.c_str());
  const std::string dir = config_.substr(0, config_.rfind('/'));
  ::rmdir(dir.c_str());
}

std::vector<std::string> TmuxSession::tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  return args;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  run_command(tmux(args));
}

void TmuxSession::send_literal(const std::string& text) {
  // With -l tmux doesn't look up key names: "Enter" arrives as five letters.
  run_command(tmux({"send-keys", "-t", "main", "-l", text}));
}

std::string TmuxSession::screen() {
  std::string out;
  run_command(tmux({"capture-pane", "-p", "-t", "main"}), &out);
  return out;
}

std::string TmuxSession::screen_with_attrs() {
  std::string out;
  run_command(tmux({"capture-pane", "-p", "-e", "-t", "main"}), &out);
  return out;
}

std::vector<std::string> TmuxSession::lines() {
  std::vector<std::string> rows;
  std::istringstream in(screen());
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

std::vector<std::string> TmuxSession::last_lines() const {
  std::vector<std::string> rows;
  std::istringstream in(last_screen_);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& pred,
                           std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    last_screen_ = screen();
    if (pred(last_screen_)) return true;
    // Tested after pred, so even a zero timeout looks at the screen once.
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
    std::string out;
    run_command(tmux({"display-message", "-p", "-t", "main", "#{pane_dead} #{pane_dead_status}"}),
                &out);
    // The reply is the dead flag, then the status: "1 3" is a program that ended with 3, and atoi
    // starts behind the "1 ".
    if (out.rfind("1 ", 0) == 0) {
      *status = std::atoi(out.c_str() + 2);
      // tmux announces the dead pane on the bottom row with a line feed, which scrolls the top
      // row into the history: read the history too and leave out the announcement.
      std::string all;
      run_command(tmux({"capture-pane", "-p", "-S", "-", "-t", "main"}), &all);
      last_screen_.clear();
      std::istringstream in(all);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("Pane is dead", 0) != 0) last_screen_ += line + "\n";
      // Cuts trailing blank rows but keeps the last line's own line feed: "a\n\n\n" becomes "a\n".
      while (last_screen_.size() >= 2 &&
             last_screen_.compare(last_screen_.size() - 2, 2, "\n\n") == 0)
        last_screen_.pop_back();
      return true;
    }
    // On a timeout *status and last_screen_ keep their earlier values.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace dok::test
