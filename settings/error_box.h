// The error box of the fault handler: its lines, its geometry and its keys, kept apart from the
// drawing so they can be checked without a screen.
//
// Coordinates are screen rows and columns counted from 0. On a screen of R rows and C columns:
//   P = (3C - 12) / 4   longest line before it is broken at a blank (57 on 80 columns)
//   W = C - 4           longest line at all (76)
//   frame   rows top..bottom, columns left..right, single line, filled with blanks
//   lines   from row top+1, each centred in the inner width X
//   buttons on row bottom-1, drawn " Text " with two columns between neighbours
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dok {

// The box text split at each ";" and broken to fit the screen width (see error_box.cpp).
std::vector<std::string> error_box_lines(std::string_view text, int columns);

struct ErrorBoxLayout {
  std::vector<std::string> lines;  // the lines shown, at most rows - 4, each at most X long
  std::vector<int> line_columns;   // where each line starts
  int top = 0, left = 0, bottom = 0, right = 0;
  int inner_width = 0;  // X
  int button_row = 0;
  std::vector<int> button_columns;  // column of each button's leading blank
};

ErrorBoxLayout layout_error_box(std::string_view text, const std::vector<std::string>& buttons,
                                int rows, int columns);

// The keys and clicks of the box. The first button is current at the start.
class ErrorBoxKeys {
 public:
  static constexpr int kNoChoiceYet = -1;  // keep reading
  static constexpr int kLeft = -2;         // Esc: the box was left without a choice

  explicit ErrorBoxKeys(std::vector<std::string> buttons) : buttons_(std::move(buttons)) {}

  int current() const { return current_; }
  // Key codes of the console: 13 Enter, 32 Space, 4 Right, 9 Tab, 19 Left, 271 Shift+Tab,
  // 27 Esc, a typed character as its byte. Returns the chosen button's index, or one of the
  // two values above.
  int key(int code);
  // A left click at (row, column): the index of the button whose text is under it, else
  // kNoChoiceYet.
  int click(const ErrorBoxLayout& layout, int row, int column) const;

 private:
  std::vector<std::string> buttons_;
  int current_ = 0;
};

}  // namespace dok
