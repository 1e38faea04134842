// A terminal without a screen, for tests: a scripted key queue and the last grid shown.
//
// Scripted keys arrive one at a time, when the console next looks for input (a poll or a wait
// that finds nothing else); keys given to arrive() are there at once, all together, as keys
// typed faster than they are read. A wait with nothing left to deliver throws
// HeadlessTerminal::ScriptEnded, so a test that expects more keys than it scripted fails
// instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/terminal.h"

namespace dok {

class HeadlessTerminal : public Terminal {
 public:
  struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("headless terminal: no scripted key left") {}
  };

  explicit HeadlessTerminal(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {}

  // Keys for later, one delivered per look for input.
  void type(std::initializer_list<int> codes);
  void type(const std::vector<int>& codes);
  // Each byte of a code-page text as its key code.
  void type_text(const std::string& text);
  void click(int row, int col);
  // Keys that are there at once, all together.
  void arrive(const std::vector<int>& codes);
  size_t keys_left() const { return script_.size() + arrived_.size(); }

  // The grid and cursor of the last present(); nothing before the first.
  const std::optional<ScreenGrid>& shown() const { return shown_; }
  const CursorView& shown_cursor() const { return cursor_; }
  int presents() const { return presents_; }
  // fn sees every grid shown, as it is shown.
  void on_present(std::function<void(const ScreenGrid&)> fn) { on_present_ = std::move(fn); }
  bool mouse() const { return mouse_; }

  void set_max_size(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
  }
  int max_rows() const override { return rows_; }
  int max_cols() const override { return cols_; }
  void present(const ScreenGrid& grid, const CursorView& cursor) override;
  void poll(std::vector<KeyEvent>* out) override;
  void wait(std::vector<KeyEvent>* out) override;
  void set_mouse(bool on) override { mouse_ = on; }

 private:
  int rows_, cols_;
  std::deque<KeyEvent> script_;
  std::deque<KeyEvent> arrived_;
  std::optional<ScreenGrid> shown_;
  CursorView cursor_;
  int presents_ = 0;
  std::function<void(const ScreenGrid&)> on_present_;
  bool mouse_ = false;
};

}  // namespace dok
