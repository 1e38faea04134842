// The list chooser under arbitrary keys: after every key the page shows consecutive items from
// some top item T, exactly one of them highlighted, and a list at least as long as the area
// fills it. The first byte picks the list length (0..63), the rest are keys.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/file_chooser.h"
#include "console/headless_terminal.h"

namespace {

constexpr int kTop = 3, kLeft = 5, kBottom = 13, kRight = 20, kRows = kBottom - kTop + 1;
constexpr int kProbe = 0x1000;  // a key code with a handler: checks the page

int item_number(const dok::ScreenGrid& g, int row) {
  std::string text;
  for (int c = kLeft; c <= kRight; ++c) text += static_cast<char>(g.at(row, c).ch);
  int n = 0;
  return std::sscanf(text.c_str(), "%*c%d", &n) == 1 ? n : 0;
}

void check_page(const dok::Console& con, int n) {
  const dok::ScreenGrid& g = con.grid();
  const int top_item = item_number(g, kTop);
  int lit = 0;
  const int shown = n < kRows ? n : kRows;
  for (int k = 0; k < shown; ++k) {
    if (item_number(g, kTop + k) != top_item + k) std::abort();
    if (g.at(kTop + k, kLeft).attr == 0x70) ++lit;
  }
  if (lit != 1) std::abort();
  if (top_item < 1 || top_item + shown - 1 > n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int n = data[0] % 64;
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) items.push_back((i % 3 ? "a" : "b") + std::to_string(i));
  static const int kKeys[] = {5, 24, 1, 6, 31, 30, 29, 23, 18, 3, 'a', 'B', 'z', 9, 195, kProbe};
  std::vector<int> keys;
  for (size_t i = 1; i < size && keys.size() < 400; ++i) {
    keys.push_back(kKeys[data[i] % (sizeof kKeys / sizeof kKeys[0])]);
    keys.push_back(kProbe);
  }
  keys.push_back(dok::key::kEsc);
  dok::HeadlessTerminal term;
  dok::Console con(term);
  con.set_key_handler(kProbe,
                      [n](dok::Console& c, const dok::KeyHandlerCall&) { check_page(c, n); });
  term.type(keys);
  if (dok::choose_from_list(con, kTop, kLeft, kBottom, kRight, items) != 0) std::abort();
  return 0;
}
