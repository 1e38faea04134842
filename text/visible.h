// Outside text (file names, field values) made safe for a terminal that interprets what it is
// sent: control characters are shown, not obeyed. A file name holding ESC sequences must not
// retitle or recolour the user's terminal when a report prints it.
//
//   bytes 0x00..0x1F           ^@ .. ^_   (ESC is ^[, the notation of terminals and editors)
//   byte 0x7F                  ^?
//   U+0080..U+009F in UTF-8    \x80 .. \x9f  (the C1 controls, by code point)
//   a byte >= 0x80 outside a well-formed UTF-8 sequence
//                              \xNN  (an 8-bit terminal would take 0x9B for CSI)
//   everything else            unchanged, so UTF-8 names keep their letters
#pragma once

#include <string>
#include <string_view>

namespace dok {

std::string visible_controls(std::string_view text);
// The same for a text of code page 858, where every byte is a character: only 0x00..0x1F and
// 0x7F are shown as ^@ .. ^_ and ^?.
std::string visible_controls_cp858(std::string_view text);

}  // namespace dok
