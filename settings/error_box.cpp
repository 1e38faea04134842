/*
 * Holds the error box logic that needs no console: where everything goes and what input means.
 * error_box_lines splits the message, layout_error_box sizes and centres the box around the lines
 * and buttons, and ErrorBoxKeys keeps the current button and turns keys and clicks into a choice.
 * click relies on the columns that the layout worked out for the same buttons.
 */
#include "settings/error_box.h"

#include <algorithm>

#include "text/cp858.h"

namespace dok {
namespace {

// Breaks one line (no ";" in it) into pieces: a line longer than P is broken at its last blank
// that has at most P characters before it; without one, a line longer than W is broken at its
// first blank with at most W characters before it, or after W characters. The blank at a break
// is dropped.
void break_line(std::string line, size_t p, size_t w, std::vector<std::string>* out) {
  // Each pass takes at least one byte off line, since w is at least 1. On 80 columns p is 57 and w
  // is 76.
  while (line.size() > p) {
    size_t brk = std::string::npos;
    for (size_t i = std::min(p, line.size() - 1) + 1; i-- > 0;) {
      if (line[i] == ' ') {
        brk = i;
        break;
      }
    }
    if (brk == std::string::npos) {
      // A line that fits w stays whole. Past this test line[w] exists, which the search below may
      // read.
      if (line.size() <= w) break;
      for (size_t i = p + 1; i <= w; ++i) {
        if (line[i] == ' ') {
          brk = i;
          break;
        }
      }
    }
    if (brk == std::string::npos) {
      out->push_back(line.substr(0, w));
      line.erase(0, w);
    } else {
      out->push_back(line.substr(0, brk));
      line.erase(0, brk + 1);
    }
  }
  out->push_back(std::move(line));
}

}  // namespace

// Two adjacent semicolons, or one at the end, give an empty line; an empty text gives one empty
// line.
std::vector<std::string> error_box_lines(std::string_view text, int columns) {
  const size_t p = static_cast<size_t>(std::max(1, (3 * columns - 12) / 4));
  // With a width of 0 break_line would cut nothing off and its loop would not end.
  const size_t w = static_cast<size_t>(std::max(1, columns - 4));
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t semi = text.find(';', start);
    break_line(
        std::string(text.substr(start, semi == std::string_view::npos ? semi : semi - start)), p, w,
        &out);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return out;
}

ErrorBoxLayout layout_error_box(std::string_view text, const std::vector<std::string>& buttons,
                                int rows, int columns) {
  const int p = (3 * columns - 12) / 4;
  const int w = columns - 4;
  ErrorBoxLayout l;
  l.lines = error_box_lines(text, columns);

  int t = 0;
  for (const auto& s : l.lines) t = std::max(t, static_cast<int>(s.size()));
  // A lone short line gets up to 4 columns of air: on 80 columns 20 becomes 24, but 55 stops at
  // 57.
  if (l.lines.size() == 1 && t < p) t = std::min(t + 4, p);
  int b = 0;
  // Text, a blank on either side and a gap of 2: Quit, Retry and Default make 8 + 9 + 11 = 28.
  for (const auto& s : buttons) b += static_cast<int>(s.size()) + 4;
  b = std::min(b, w);
  const int x = std::max(b, t);
  l.inner_width = x;

  // Frame, empty row and button row take 4 rows, so 25 rows hold 21 lines. Later lines are
  // dropped, though the width still allows for them.
  if (static_cast<int>(l.lines.size()) + 4 > rows) l.lines.resize(std::max(0, rows - 4));
  const int n = static_cast<int>(l.lines.size());
  l.top = (rows - n - 4) / 2;
  l.bottom = l.top + n + 3;
  l.left = (columns - x - 4) / 2;
  l.right = l.left + x + 3;

  for (auto& s : l.lines) {
    if (static_cast<int>(s.size()) > x) s.resize(x);
    // An odd column left over goes to the left: 13 characters in a width of 38 get 13 blanks
    // before and 12 after.
    l.line_columns.push_back(l.left + 2 + (x + 1 - static_cast<int>(s.size())) / 2);
  }
  l.button_row = l.bottom - 1;
  int col = l.left + 3 + (x - b) / 2;
  for (const auto& s : buttons) {
    l.button_columns.push_back(col);
    col += static_cast<int>(s.size()) + 2 + 2;
  }
  return l;
}

int ErrorBoxKeys::key(int code) {
  const int n = static_cast<int>(buttons_.size());
  // Keeps % n from dividing by zero; without buttons even Esc gives kNoChoiceYet.
  if (n == 0) return kNoChoiceYet;
  switch (code) {
    case 13:
    case 32:
      return current_;
    case 4:  // Right
    case 9:  // Tab
      current_ = (current_ + 1) % n;
      return kNoChoiceYet;
    case 19:   // Left
    case 271:  // Shift+Tab
      // Adding n first keeps the index from going negative: of 3 buttons, 0 moves to (0 + 3 - 1) %
      // 3 = 2.
      current_ = (current_ + n - 1) % n;
      return kNoChoiceYet;
    case 27:
      return kLeft;
    default:
      break;
  }
  if (code > 32 && code < 256 && code != 127) {
    const unsigned char c = cp858::upper(static_cast<unsigned char>(code));
    for (int i = 0; i < n; ++i) {
      // A first letter chooses at once, without Enter and without moving current_; if two buttons
      // share it, the earlier one wins.
      if (!buttons_[i].empty() && cp858::upper(static_cast<unsigned char>(buttons_[i][0])) == c) {
        return i;
      }
    }
  }
  return kNoChoiceYet;
}

int ErrorBoxKeys::click(const ErrorBoxLayout& layout, int row, int column) const {
  if (row != layout.button_row) return kNoChoiceYet;
  for (size_t i = 0; i < buttons_.size() && i < layout.button_columns.size(); ++i) {
    // Skips the blank drawn before the text: Retry, placed at column 35, is hit from 36 to 40.
    const int first = layout.button_columns[i] + 1;
    const int last = first + static_cast<int>(buttons_[i].size()) - 1;
    if (column >= first && column <= last) return static_cast<int>(i);
  }
  return kNoChoiceYet;
}

}  // namespace dok
