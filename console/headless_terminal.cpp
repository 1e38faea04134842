/*
 * Queues scripted keys for the console and records the last grid shown. type(), type_text() and
 * click() fill script_, arrive() fills arrived_; poll() empties arrived_, and wait() is a poll
 * that throws when neither queue holds a key.
 */
#include "console/headless_terminal.h"

#include "console/keys.h"

namespace dok {

void HeadlessTerminal::type(std::initializer_list<int> codes) {
  for (int c : codes) script_.push_back(KeyEvent{c, -1, -1});
}

void HeadlessTerminal::type(const std::vector<int>& codes) {
  for (int c : codes) script_.push_back(KeyEvent{c, -1, -1});
}

void HeadlessTerminal::type_text(const std::string& text) {
  // Without the cast a byte such as 0x84 could become -124, and some function keys have negative
  // codes.
  for (char c : text) script_.push_back(KeyEvent{static_cast<unsigned char>(c), -1, -1});
}

void HeadlessTerminal::click(int row, int col) {
  script_.push_back(KeyEvent{key::kMouseClick, row, col});
}

void HeadlessTerminal::arrive(const std::vector<int>& codes) {
  for (int c : codes) arrived_.push_back(KeyEvent{c, -1, -1});
}

void HeadlessTerminal::present(const ScreenGrid& grid, const CursorView& cursor) {
  shown_ = grid;
  cursor_ = cursor;
  ++presents_;
  if (on_present_) on_present_(grid);
}

void HeadlessTerminal::poll(std::vector<KeyEvent>* out) {
  // A scripted key moves over just when nothing has arrived, one per poll.
  if (arrived_.empty() && !script_.empty()) {
    arrived_.push_back(script_.front());
    script_.pop_front();
  }
  for (const KeyEvent& e : arrived_) out->push_back(e);
  arrived_.clear();
}

void HeadlessTerminal::wait(std::vector<KeyEvent>* out) {
  if (arrived_.empty() && script_.empty()) throw ScriptEnded();
  poll(out);
}

}  // namespace dok
