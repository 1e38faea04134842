// The error box drawn on the console: a single-line frame in bright white on red with the
// message lines centred, the buttons on the row above the bottom edge, the current one in
// bright white on blue. The area under the box, the colours and the cursor come back after.
#pragma once

#include "console/console.h"
#include "settings/fatal_handler.h"

namespace dok {

class ConsoleErrorBox : public ErrorBoxUi {
 public:
  static constexpr const char* kBoxColour = "W+/R";
  static constexpr const char* kButtonColour = "W+/B";

  explicit ConsoleErrorBox(Console& con) : con_(con) {}
  // Reads keys and left clicks until a button is chosen or Esc leaves the box (-1).
  int choose(const std::string& text, const std::vector<std::string>& buttons) override;

 private:
  Console& con_;
};

}  // namespace dok
