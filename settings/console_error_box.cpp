/*
 * Runs the error box as a modal loop: it lays the box out, saves what it will cover, draws it,
 * then redraws the buttons and waits until ErrorBoxKeys turns a key or click into a result. The
 * console state changed on the way is put back before the choice is returned.
 */
#include "settings/console_error_box.h"

#include "settings/error_box.h"

namespace dok {
namespace {

void draw_buttons(Console& con, const ErrorBoxLayout& l, const std::vector<std::string>& buttons,
                  int current) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Every button is coloured anew on each pass, so the one that was current before a move loses
    // its highlight.
    con.set_colour(static_cast<int>(i) == current ? ConsoleErrorBox::kButtonColour
                                                  : ConsoleErrorBox::kBoxColour);
    con.put_text(l.button_row, l.button_columns[i], " " + buttons[i] + " ");
  }
}

}  // namespace

int ConsoleErrorBox::choose(const std::string& text, const std::vector<std::string>& buttons) {
  const ErrorBoxLayout l = layout_error_box(text, buttons, con_.max_row() + 1, con_.max_col() + 1);
  // Must come before the clearing below, which overwrites these cells.
  const ScreenImage under = con_.save_region(l.top, l.left, l.bottom, l.right);
  const int row = con_.row(), col = con_.col();
  const int shape = con_.set_cursor_shape(0);
  const std::string colours = con_.set_colour(kBoxColour);

  con_.clear_region(l.top, l.left, l.bottom, l.right);
  con_.draw_box(l.top, l.left, l.bottom, l.right, frame::kSingle);
  for (size_t k = 0; k < l.lines.size(); ++k) {
    con_.put_text(l.top + 1 + static_cast<int>(k), l.line_columns[k], l.lines[k]);
  }

  ErrorBoxKeys keys(buttons);
  con_.set_mouse(true);
  int result = ErrorBoxKeys::kNoChoiceYet;
  while (result == ErrorBoxKeys::kNoChoiceYet) {
    draw_buttons(con_, l, buttons, keys.current());
    con_.refresh();
    const int code = con_.read_key(true);
    result = code == key::kMouseClick ? keys.click(l, con_.last_click_row(), con_.last_click_col())
                                      : keys.key(code);
  }
  con_.set_mouse(false);

  con_.restore_region(l.top, l.left, l.bottom, l.right, under);
  con_.set_colour(colours);
  con_.set_cursor_shape(shape);
  con_.move_cursor(row, col);
  con_.refresh();
  // Button indexes pass through; Esc arrives as kLeft and leaves as -1.
  return result >= 0 ? result : -1;
}

}  // namespace dok
