// A pane captured with its colours (tmux capture-pane -e), cell by cell: each cell's character
// and the colours it is drawn in, read from the SGR sequences between the characters. Tests ask
// "is this text drawn white on green" instead of searching the raw escape codes.
//
// Colours are numbered as the terminal numbers them: 0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white, 8..15 their bright forms, -1 the terminal's default. Rows and
// columns count from 0; a cell holds one character (the programs under test draw no wide ones).
#pragma once

#include <string>
#include <vector>

namespace dok::testing {

struct StyledCell {
  std::string ch;  // the character, UTF-8
  int fg = -1;
  int bg = -1;
};

class StyledScreen {
 public:
  static constexpr int kBlack = 0, kGreen = 2, kBlue = 4, kWhite = 7, kBrightWhite = 15;

  explicit StyledScreen(const std::string& captured) {
    rows_.emplace_back();
    int fg = -1, bg = -1;
    for (size_t i = 0; i < captured.size();) {
      const unsigned char c = static_cast<unsigned char>(captured[i]);
      if (c == '\n') {
        rows_.emplace_back();
        ++i;
      } else if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
        const size_t end = captured.find_first_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
            "abcdefghijklmnopqrstuvwxyz",
            i + 2);
        if (end == std::string::npos) break;
        if (captured[end] == 'm') apply_sgr(captured.substr(i + 2, end - i - 2), &fg, &bg);
        i = end + 1;
      } else if (c < 0x20) {
        ++i;  // shifts in and out of the line-drawing set (SO, SI) take no cell
      } else {
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        rows_.back().push_back({captured.substr(i, n), fg, bg});
        i += n;
      }
    }
  }

  int rows() const { return static_cast<int>(rows_.size()); }
  // The cell at row r, column c; a blank in default colours past the end of what was captured.
  StyledCell cell(int r, int c) const {
    if (r < 0 || r >= rows() || c < 0 || c >= static_cast<int>(rows_[r].size()))
      return {" ", -1, -1};
    return rows_[r][c];
  }
  // The characters of row r from column `from` up to (not including) column `to`.
  std::string text(int r, int from, int to) const {
    std::string t;
    for (int c = from; c < to; ++c) t += cell(r, c).ch;
    return t;
  }
  // Whether `what` appears somewhere with every one of its cells drawn in fg on bg.
  bool drawn_in(const std::string& what, int fg, int bg) const {
    for (int r = 0; r < rows(); ++r) {
      const int width = static_cast<int>(rows_[r].size());
      for (int c = 0; c < width; ++c) {
        std::string t;
        bool coloured = true;
        for (int k = c; k < width && t.size() < what.size(); ++k) {
          t += rows_[r][k].ch;
          coloured = coloured && rows_[r][k].fg == fg && rows_[r][k].bg == bg;
        }
        if (t == what && coloured) return true;
      }
    }
    return false;
  }

 private:
  static void apply_sgr(const std::string& params, int* fg, int* bg) {
    std::vector<int> p;
    size_t start = 0;
    while (true) {
      const size_t semi = params.find(';', start);
      const std::string item = params.substr(start, semi - start);
      p.push_back(item.empty() ? 0 : std::stoi(item));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        *fg = *bg = -1;
      } else if (v >= 30 && v <= 37) {
        *fg = v - 30;
      } else if (v == 39) {
        *fg = -1;
      } else if (v >= 40 && v <= 47) {
        *bg = v - 40;
      } else if (v == 49) {
        *bg = -1;
      } else if (v >= 90 && v <= 97) {
        *fg = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        *bg = v - 100 + 8;
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? *fg : *bg) = p[k + 2];
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        k += 4;  // a direct colour: none of our programs sends one
      }
    }
  }

  std::vector<std::vector<StyledCell>> rows_;
};

}  // namespace dok::testing
