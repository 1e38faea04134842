/*
 * Stores the screen's cells row after row in one vector and renders them as text. Scrolling shifts
 * cells within the vector, while resizing copies the overlap into a new grid that replaces the old
 * one. The two dumps walk the same kind of row range, one giving characters as UTF-8 and the other
 * a legend letter per attribute.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstddef>

namespace dok {
namespace {

void append_utf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Ä, U+00C4, shows the split: 0xC4 >> 6 is 3, giving 0xC3, and the low six bits are 4, giving
    // 0x84.
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int last_row(const ScreenGrid& g, int bottom) {
  return bottom < 0 || bottom >= g.rows() ? g.rows() - 1 : bottom;
}

}  // namespace

// At least one row and one column, so the grid is never empty and the cell count never negative.
ScreenGrid::ScreenGrid(int rows, int cols)
    : rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      cells_(static_cast<size_t>(rows_) * static_cast<size_t>(cols_)) {}

void ScreenGrid::scroll_up(int n, uint8_t attr) {
  if (n <= 0) return;
  // Without this limit, shift would run past the end of the cells.
  n = std::min(n, rows_);
  const auto shift = static_cast<ptrdiff_t>(n) * cols_;
  // Moving front to back is right for this overlap, as the target lies before the source.
  std::move(cells_.begin() + shift, cells_.end(), cells_.begin());
  std::fill(cells_.end() - shift, cells_.end(), Cell{U' ', attr});
}

void ScreenGrid::resize(int rows, int cols) {
  ScreenGrid next(rows, cols);
  // Uses the new grid's own size, which the constructor may have raised to 1.
  for (int r = 0; r < std::min(rows_, next.rows_); ++r)
    for (int c = 0; c < std::min(cols_, next.cols_); ++c) next.at(r, c) = at(r, c);
  *this = std::move(next);
}

std::string dump_text(const ScreenGrid& grid, int top, int bottom) {
  std::string out;
  for (int r = std::max(top, 0); r <= last_row(grid, bottom); ++r) {
    std::string line;
    for (int c = 0; c < grid.cols(); ++c) append_utf8(&line, grid.at(r, c).ch);
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

std::string dump_attrs(const ScreenGrid& grid, const std::map<uint8_t, char>& legend, int top,
                       int bottom) {
  std::string out;
  for (int r = std::max(top, 0); r <= last_row(grid, bottom); ++r) {
    for (int c = 0; c < grid.cols(); ++c) {
      auto it = legend.find(grid.at(r, c).attr);
      out += it == legend.end() ? '?' : it->second;
    }
    out += '\n';
  }
  return out;
}

}  // namespace dok
