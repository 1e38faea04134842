// The cell grid of the console and saved images of its rectangles.
//
// Rows and columns count from 0 at the top left. A cell holds the Unicode character it shows
// (already mapped from its code-page byte, or a box-drawing character written as such) and a
// colour attribute (console/colour.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dok {

struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class ScreenGrid {
 public:
  ScreenGrid(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool contains(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < cols_;
  }
  // Callers check contains() first.
  Cell& at(int row, int col) { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  const Cell& at(int row, int col) const { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  // Moves rows up by n (n >= rows clears all); new rows are blanks in attr.
  void scroll_up(int n, uint8_t attr);
  void resize(int rows, int cols);  // keeps the overlapping cells, new ones blank W/N

 private:
  int rows_, cols_;
  std::vector<Cell> cells_;
};

// The cells of a rectangle, row by row. Opaque to its users: restoring it over the rectangle it
// came from puts back exactly those cells. A default-constructed image is "no image" and
// restores nothing.
class ScreenImage {
 public:
  ScreenImage() = default;
  bool valid() const { return valid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  friend class Console;
  bool valid_ = false;
  int rows_ = 0, cols_ = 0;
  std::vector<Cell> cells_;
};

// Text pictures of a grid for tests and tools: one UTF-8 line per row, trailing blanks cut.
std::string dump_text(const ScreenGrid& grid, int top = 0, int bottom = -1);
// One character per cell for its attribute, as legend names it; attributes the legend lacks
// show as '?'. The default legend: '.' W/N (0x07), '#' N/W (0x70). Rows end in '\n'.
std::string dump_attrs(const ScreenGrid& grid,
                       const std::map<uint8_t, char>& legend = {{0x07, '.'}, {0x70, '#'}},
                       int top = 0, int bottom = -1);

}  // namespace dok
