/*
 * Keeps declared prompts on a stack of levels and runs the top level as a light-bar menu.
 * Declaring a prompt draws it and appends it to the top level, or to a new one when the top is
 * already running; a run marks its level, loops over keys and cuts the stack back at the end.
 * `choice_` links the loop with key handlers: it is up to date before a key is read and is read
 * back after a handler.
 */
#include "lang/prompt_menu.h"

#include <algorithm>

#include "text/cp858.h"

namespace dok {
namespace {

// The prompt a character chooses: the first whose text, leading blanks left out, starts with
// it, letter case ignored. 0 when none does.
int prompt_for_character(const std::vector<PromptEntry>& entries, int ch) {
  // The casts to unsigned char keep code page bytes from 0x80 up from turning negative where char
  // is signed.
  const unsigned char wanted = cp858::upper(static_cast<unsigned char>(ch));
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& t = entries[i].text;
    const size_t first = t.find_first_not_of(' ');
    // A text that is empty or all blanks has no first letter and so can't be chosen by a
    // character.
    if (first != std::string::npos && cp858::upper(static_cast<unsigned char>(t[first])) == wanted)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

// Prompts of a running level don't count as pending. The static empty vector gives the reference
// something to refer to after the return; a reference to real entries holds only until the next
// prompt() or run().
const std::vector<PromptEntry>& PromptMenu::pending() const {
  static const std::vector<PromptEntry> kNone;
  return levels_.empty() || levels_.back().running ? kNone : levels_.back().entries;
}

// Leaves setting and slot as found: the slot is noted before the prompt's own colour is applied
// and selected again last, after the setting is back.
void PromptMenu::draw(const PromptEntry& e, bool current, bool move_cursor) {
  const int slot = current ? colour::kEnhanced : colour::kStandard;
  const int was_slot = con_.colours().current_index();
  std::string was_setting;
  if (e.colour) was_setting = con_.set_colour(*e.colour);
  con_.select_slot(slot);
  if (move_cursor) {
    con_.write_text(e.row, e.col, e.text);
  } else {
    con_.put_text(e.row, e.col, e.text);
  }
  if (e.colour) con_.set_colour(was_setting);
  con_.select_slot(was_slot);
}

void PromptMenu::prompt(int row, int col, std::string text, std::optional<std::string> message,
                        std::optional<std::string> colour) {
  if (levels_.empty() || levels_.back().running) levels_.emplace_back();
  levels_.back().entries.push_back(
      PromptEntry{row, col, std::move(text), std::move(message), std::move(colour)});
  draw(levels_.back().entries.back(), false, true);
}

int PromptMenu::run(std::optional<int> start, std::string_view caller) {
  if (levels_.empty() || levels_.back().running || levels_.back().entries.empty()) {
    // Nothing declared since the last run (or only an outer run's prompts): nothing to choose.
    return 0;
  }
  // Kept as an index, not a reference: a handler that declares prompts may grow `levels_` and move
  // its elements.
  const size_t level = levels_.size() - 1;
  levels_[level].running = true;
  // Stays right for the whole run, because prompts declared meanwhile go to a new level.
  const int count = static_cast<int>(levels_[level].entries.size());
  auto in_range = [count](int c) { return std::clamp(c, 1, count); };
  auto entry = [&](int c) -> const PromptEntry& {
    return levels_[level].entries[static_cast<size_t>(c - 1)];
  };

  const int outer_choice = choice_;  // a menu run by a key handler leaves its caller's choice alone
  const int shape = con_.set_cursor_shape(0);
  int current = in_range(start.value_or(1));
  choice_ = current;
  draw(entry(current), true);

  // `choice_` is written even when nothing moves. With 3 prompts and the last one current, a
  // handler's 6 is clamped to 3; no redraw is needed, but the 6 must go.
  auto move_to = [&](int next) {
    next = in_range(next);
    if (next != current) {
      draw(entry(current), false);
      current = next;
      draw(entry(current), true);
    }
    choice_ = current;
  };

  // -1 means still running, since 0 is already the result of Esc.
  int result = -1;
  while (result < 0) {
    const int k = con_.read_key(true);
    // Handlers come first, so a key that has one never reaches the switch, not even Enter or Esc.
    if (con_.run_key_handler(k, KeyHandlerCall{caller, 0, ""})) {
      move_to(choice_);
      continue;
    }
    switch (k) {
      case key::kDown:
      case key::kRight:
        move_to(current + 1);
        break;
      case key::kUp:
      case key::kLeft:
        move_to(current - 1);
        break;
      case key::kHome:
        move_to(1);
        break;
      case key::kEnd:
        move_to(count);
        break;
      case key::kEnter:
      case key::kPgUp:
      case key::kPgDn:
        result = current;
        break;
      case key::kEsc:
        result = 0;
        break;
      default: {
        // -1 stands for no usable character and skips the search.
        const int ch = key::is_foreign(k) ? -1 : key::character_of(k);
        const int hit = ch < 0 ? 0 : prompt_for_character(levels_[level].entries, ch);
        if (hit > 0) {
          move_to(hit);
          result = hit;
        }
      }
    }
  }

  // Also drops levels that a handler opened above this one and never ran.
  levels_.resize(level);
  choice_ = outer_choice;
  con_.set_cursor_shape(shape);
  con_.move_cursor(con_.max_row() - 1, 0);
  return result;
}

}  // namespace dok
