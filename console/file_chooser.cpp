/*
 * Lets the user pick a file name from a scrolling list in a box. DATEI_AUSW collects the names
 * matching a mask through list_files, draws the frame and hands the inner rectangle to
 * choose_from_list, which returns a 1-based choice or 0 for none. The list itself runs in
 * ListChooser, whose loop reads a key, moves the highlight P or the page top T, and redraws either
 * two lines or the whole page. Names are held as cp858 bytes from listing to display, so matching,
 * sorting and letter search work on single characters.
 */
#include "console/file_chooser.h"

#include <algorithm>

#include "text/cp858.h"

namespace dok {
namespace {

// The state of one chooser run. Item numbers P and T are 1-based, as the key rules count them.
class ListChooser {
 public:
  ListChooser(Console& con, int top, int left, int bottom, int right,
              const std::vector<std::string>& items)
      : con_(con),
        items_(items),
        top_(top),
        left_(left),
        rows_(bottom - top + 1),
        width_(std::max(right - left + 1, 0)) {
    // The first empty string ends the list, so {"A", "", "B"} has one item. Items up to n_
    // therefore have a first character, which first_letter reads unchecked.
    n_ = 0;
    while (n_ < static_cast<int>(items_.size()) && !items_[static_cast<size_t>(n_)].empty()) ++n_;
  }

  int run() {
    const int shape = con_.set_cursor_shape(0);
    con_.select_slot(colour::kStandard);
    p_ = t_ = 1;
    draw_page();
    int result = -1;
    while (result < 0) result = on_key(con_.read_key(true));
    con_.set_cursor_shape(shape);
    return result;
  }

 private:
  int last_on_page() const { return t_ + rows_ - 1; }

  // The item must lie on the current page, since its screen row comes from its distance to T.
  void draw_line(int item, bool highlighted) {
    const int row = top_ + item - t_;
    con_.select_slot(highlighted ? colour::kEnhanced : colour::kStandard);
    con_.put_text(row, left_, PADRIGHT(items_[static_cast<size_t>(item - 1)], width_));
    con_.select_slot(colour::kStandard);
    if (highlighted) con_.move_cursor(row, left_);
  }

  // Draws min(rows_, n_) lines from T without checking the end of the list, so on lists longer
  // than a page T must stay at or below n_ - rows_ + 1.
  void draw_page() {
    for (int k = 1; k <= std::min(rows_, n_); ++k) draw_line(t_ + k - 1, t_ + k - 1 == p_);
  }

  // Redraws just the old and the new line; usable only when the target is already on the page, as
  // T stays put.
  void move_highlight(int to) {
    draw_line(p_, false);
    p_ = to;
    draw_line(p_, true);
  }

  void page_up() {
    if (p_ == 1) return;
    if (t_ == 1 || p_ - rows_ + 1 < 1) {
      p_ = t_ = 1;
    } else {
      // A page step is rows_ - 1, which keeps one line of overlap. With 11 rows, T=23 and P=25
      // become 13 and 15.
      p_ = p_ - rows_ + 1;
      t_ = std::max(1, t_ - rows_ + 1);
      // Close to the start the page snaps to the top with the highlight on its last line: with 11
      // rows, T=12 and P=15 first give 2 and 5, then 1 and 11.
      if (t_ < rows_ && p_ < rows_) {
        p_ = rows_;
        t_ = 1;
      }
    }
    draw_page();
  }

  void page_down() {
    if (p_ == n_) return;
    if (n_ <= last_on_page()) {
      move_highlight(n_);
      return;
    }
    // The highlight keeps its distance g from the page top. With 30 items and 11 rows, T=1 and P=3
    // go to 11 and 13; the next step would overrun the end, so T becomes 20 and P 22.
    const int g = p_ - t_;
    p_ = std::min(n_, p_ + rows_ - 1);
    if (p_ + rows_ - 1 > n_) {
      t_ = n_ - rows_ + 1;
      p_ = std::min(n_, t_ + g);
    } else {
      t_ = p_ - g;
    }
    while (t_ + rows_ - 1 > n_ && t_ > 1) --t_;
    draw_page();
  }

  void first_letter(int code) {
    const int ch = key::character_of(code);
    if (ch < 0) return;
    const unsigned char wanted = cp858::upper(static_cast<unsigned char>(ch));
    auto starts = [&](int item) {
      return cp858::upper(static_cast<unsigned char>(items_[static_cast<size_t>(item - 1)][0])) ==
             wanted;
    };
    // The search starts after the highlight and wraps round to the items before it, so repeating a
    // letter cycles through its matches.
    int found = 0;
    for (int i = p_ + 1; i <= n_ && !found; ++i)
      if (starts(i)) found = i;
    for (int i = 1; i < p_ && !found; ++i)
      if (starts(i)) found = i;
    if (!found) return;
    if (found >= t_ && found <= last_on_page()) {
      move_highlight(found);
    } else {
      p_ = found;
      // A match off the page becomes the bottom line, or the page starts at 1 when the match is
      // within the first rows_ items.
      t_ = std::min(std::max(1, p_ - rows_ + 1), n_);
      draw_page();
    }
  }

  // Acts on one key; returns the result once the chooser finishes, else -1.
  int on_key(int code) {
    switch (code) {
      case key::kUp:
        if (p_ == 1) break;
        if (p_ - 1 >= t_) {
          move_highlight(p_ - 1);
        } else {
          t_ = --p_;
          draw_page();
        }
        break;
      case key::kDown:
        if (p_ == n_) break;
        if (p_ + 1 <= last_on_page()) {
          move_highlight(p_ + 1);
        } else {
          ++p_;
          t_ = p_ - rows_ + 1;
          draw_page();
        }
        break;
      case key::kHome:
      case key::kCtrlPgUp:
        if (p_ == 1) break;
        p_ = t_ = 1;
        draw_page();
        break;
      case key::kEnd:
      case key::kCtrlPgDn:
        if (p_ == n_) break;
        if (n_ <= last_on_page()) {
          move_highlight(n_);
        } else {
          p_ = n_;
          t_ = std::max(1, n_ - rows_ + 1);
          draw_page();
        }
        break;
      case key::kCtrlHome:
        if (p_ != 1 && t_ != p_) move_highlight(t_);
        break;
      case key::kCtrlEnd:
        if (p_ != n_ && std::min(last_on_page(), n_) != p_)
          move_highlight(std::min(last_on_page(), n_));
        break;
      case key::kPgUp:
        page_up();
        break;
      case key::kPgDn:
        page_down();
        break;
      case key::kEnter:
        draw_line(p_, false);
        return p_;
      case key::kEsc:
      case key::kLeft:
      case key::kRight:
        draw_line(p_, false);
        return 0;
      default:
        // Keys without a fixed meaning here go to the key handler first; the page is redrawn if it
        // reports the key as handled, otherwise the key counts as a letter search.
        if (con_.run_key_handler(code, KeyHandlerCall{"DATEI_AUSW", 0, ""})) {
          draw_page();
        } else {
          first_letter(code);
        }
        break;
    }
    return -1;
  }

  Console& con_;
  const std::vector<std::string>& items_;
  int top_, left_, rows_, width_;
  int n_ = 0, p_ = 1, t_ = 1;
};

std::string_view trim_right_blanks(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

bool glob(std::string_view name, std::string_view mask) {
  // Iterative * and ? matching with one backtrack point: linear in practice, never exponential.
  size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() &&
        (mask[m] == '?' || cp858::upper(static_cast<unsigned char>(mask[m])) ==
                               cp858::upper(static_cast<unsigned char>(name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star swallows one more character and matching resumes behind it.
      // For "AXBXC" and "*XC", the X at index 1 fails on B, and the retry from index 3 succeeds.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

int choose_from_list(Console& con, int top, int left, int bottom, int right,
                     const std::vector<std::string>& items) {
  // Returns at once without reading a key when there is nothing to show; ListChooser relies on at
  // least one item and one row.
  if (items.empty() || items.front().empty() || bottom < top) {
    con.move_cursor(top, right + 1);
    return 0;
  }
  return ListChooser(con, top, left, bottom, right, items).run();
}

bool matches_mask(std::string_view name, std::string_view mask) {
  // "*.*" also accepts names without a dot, such as "README", which glob would reject.
  if (mask == "*.*" || mask == "*") return true;
  return glob(name, mask);
}

std::vector<std::string> list_files(FileSystem& fs, std::string_view mask) {
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  // A failed listing gives the same empty result as a mask that matches nothing.
  if (fs.list("", &entries) != os::kOk) return names;
  for (const DirEntry& e : entries) {
    if (!e.regular || e.directory || e.hidden || e.name.empty() || e.name[0] == '.') continue;
    std::string name = cp858::from_utf8(e.name, '?');
    if (matches_mask(name, mask)) names.push_back(std::move(name));
  }
  // Trailing blanks don't affect the order, and names that compare equal keep the order of the
  // listing.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return cp858::compare(trim_right_blanks(a), trim_right_blanks(b)) < 0;
  });
  return names;
}

std::string DATEI_AUSW(Console& con, FileSystem& fs, std::string_view mask) {
  const std::vector<std::string> names = list_files(fs, mask);
  con.draw_box(2, 4, 14, 21, frame::kDouble);
  // The list fills the inside of the frame, 11 lines of 16 columns. Cancelling and an empty list
  // both end in an empty string.
  const int chosen = choose_from_list(con, 3, 5, 13, 20, names);
  con.clear_region(2, 4, 14, 21);
  con.move_cursor(2, 4);
  return chosen > 0 ? names[static_cast<size_t>(chosen - 1)] : std::string();
}

}  // namespace dok
