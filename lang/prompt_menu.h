// The prompt menu: a row of light-bar prompts the user moves through with the cursor keys and
// chooses with Enter or a first letter.
//
// Prompts are declared one by one; each is drawn at once and joins the current menu level. A
// run takes the prompts of the latest level, lets the user choose one and discards the level.
// A prompt declared while a run is in progress (by a key handler) opens a new level, so a
// handler may run a menu of its own without disturbing the one that called it.
//
// Colours: a prompt without a colour of its own is drawn in the standard slot of the colour
// setting in force when it is drawn, and marked as current in its enhanced slot. A prompt with
// a colour string takes the first and second colour item of that string applied over the
// setting in force instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace dok {

struct PromptEntry {
  int row = 0;
  int col = 0;
  std::string text;                    // code page 858
  std::optional<std::string> message;  // kept with the prompt; this console has no message row
  std::optional<std::string> colour;   // a colour string, or none for the colour setting's
};

class PromptMenu {
 public:
  explicit PromptMenu(Console& con) : con_(con) {}
  PromptMenu(const PromptMenu&) = delete;
  PromptMenu& operator=(const PromptMenu&) = delete;

  // Writes the prompt's text at (row, col) now, in the standard colour, and adds it to the
  // current menu level. Leaves the console's cursor where the text ends.
  void prompt(int row, int col, std::string text, std::optional<std::string> message = std::nullopt,
              std::optional<std::string> colour = std::nullopt);

  // Runs the latest level from the starting choice (none, or below 1: the first prompt; above
  // the count: the last) and returns the chosen prompt's number, 1 for the first declared, or 0
  // after Esc. Returns 0 at once when the level has no prompts.
  //
  // Keys are read one at a time, waiting without limit:
  //   a key with a handler  the handler runs (called with `caller` as its procedure); then the
  //                         choice is read back (a handler may have set it) and put in range
  //   Down, Right / Up, Left next / previous prompt, stopping at either end
  //   Home / End            first / last prompt
  //   Enter, PgUp, PgDn     choose the current prompt
  //   Esc                   end with 0
  //   a character           the first prompt whose text, leading blanks left out, starts with
  //                         it (either case) becomes current and is chosen; no match: nothing
  //   anything else         nothing (mouse clicks included)
  // The cursor is hidden while the menu runs and gets its shape back at the end. The current
  // prompt is drawn in the enhanced colour, and stays so when chosen. At the end the level is
  // discarded and the cursor put at column 0 of the second-to-last row.
  int run(std::optional<int> start, std::string_view caller = "MENU");

  // The current choice of the running menu (0 when none runs). A key handler may set it; the
  // menu puts it back in range when the handler returns.
  int choice() const { return choice_; }
  void set_choice(int choice) { choice_ = choice; }

  // Prompts of the latest level, for inspection.
  const std::vector<PromptEntry>& pending() const;

 private:
  struct Level {
    std::vector<PromptEntry> entries;
    bool running = false;
  };
  void draw(const PromptEntry& e, bool current, bool move_cursor = false);

  Console& con_;
  std::vector<Level> levels_;
  int choice_ = 0;
};

}  // namespace dok
