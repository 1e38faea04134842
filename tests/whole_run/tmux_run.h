// The whole runs' driver: one run of build/dokimport in a tmux server of its own, at 80x25, in a
// fresh directory, with its screen, its exit code and the files it left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/styled_screen.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace dok {

const std::string kDokimport = DOK_BINARY_DIR "/dokimport";
const std::string kDoktool = DOK_BINARY_DIR "/doktool";

namespace whole_run {

namespace fsys = std::filesystem;
using testing::read_file;
using testing::shell_quote;
using testing::TmuxSession;

// One run of dokimport in its own tmux server. The program runs in dir(); its standard error
// lands beside that directory, so it never shows up in the file list.
class TmuxRun {
 public:
  explicit TmuxRun(const std::string& name) : base_("dok-whole-run-" + name + "-") {
    fsys::create_directories(dir_);
  }

  const fsys::path& dir() const { return dir_; }

  // Starts dokimport; with stderr_to_file false its standard error is the terminal. env: more
  // words for env(1) before LANG=C.UTF-8: NAME=VALUE, or "-u NAME" to leave a variable out.
  // program: another copy of dokimport to start.
  void start(const std::string& args = "", bool stderr_to_file = true, const std::string& env = "",
             const std::string& program = kDokimport) {
    const std::string redirect =
        stderr_to_file ? " 2>" + shell_quote((base_ / "stderr").string()) : "";
    // A server of its own for every start: the earlier one goes first.
    session_.reset();
    TmuxSession::Options options;
    options.cwd = dir_.string();
    session_ = std::make_unique<TmuxSession>(
        "env " + env + " LANG=C.UTF-8 " + shell_quote(program) + " " + args + redirect, options);
    EXPECT_TRUE(session_->started());
  }
  std::string screen() const { return session_->screen(); }
  // From now on, every byte the program writes to the terminal is appended to the file stream().
  void record_output() const { session_->record_output((base_ / "stream").string()); }
  std::string stream() const { return read_file(base_ / "stream"); }
  // Row r of the screen (0-based), without its line end.
  std::string row(int r) const {
    const std::vector<std::string> rows = session_->lines();
    return r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : "";
  }
  bool wait_for(const std::string& text, int ms = 20000) const {
    return session_->wait_for_text(text, std::chrono::milliseconds(ms));
  }
  // The button lit (drawn on blue) inside the error box's frame on row r; "" when none is.
  std::string lit_button(int r = 13) const {
    const testing::StyledScreen screen(session_->screen_with_attrs());
    int left = -1, right = -1;
    for (int c = 0; c < 80; ++c) {
      if (screen.cell(r, c).ch != "│") continue;
      (left < 0 ? left : right) = c;
      if (right >= 0) break;
    }
    if (right < 0) return {};
    int from = left + 1;
    while (from < right && screen.cell(r, from).bg != testing::StyledScreen::kBlue) ++from;
    int to = from;
    while (to < right && screen.cell(r, to).bg == testing::StyledScreen::kBlue) ++to;
    std::string b = screen.text(r, from, to);
    b.erase(0, b.find_first_not_of(' '));
    b.erase(b.find_last_not_of(' ') + 1);
    return b;
  }
  bool wait_for_lit_button(const std::string& button, int ms = 20000) const {
    return session_->wait_for([&](const std::string&) { return lit_button() == button; },
                              std::chrono::milliseconds(ms));
  }
  // Keys by tmux name ("Enter", "Escape", "Right") or plain characters.
  void keys(const std::string& k) const { session_->send_keys({k}); }
  // Bytes as the terminal would send them (a mouse report, say).
  void literal(const std::string& bytes) const { session_->send_literal(bytes); }
  // The exit code once the program has ended; -1 when it did not end in time.
  int exit_code(int ms = 20000) const {
    int status = -1;
    return session_->wait_for_exit(&status, std::chrono::milliseconds(ms)) ? status : -1;
  }
  std::string stderr_text() const { return read_file(base_ / "stderr"); }
  std::string file(const std::string& name) const { return read_file(dir_ / name); }
  bool exists(const std::string& name) const { return fsys::exists(dir_ / name); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fsys::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  testing::TempDir base_;
  fsys::path dir_ = base_.path() / "run";
  std::unique_ptr<TmuxSession> session_;
};

}  // namespace whole_run
}  // namespace dok
