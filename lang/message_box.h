// The message box of the language module: a framed box in the middle of the 25 by 80 screen
// with a title, a message and a key line in the current language. It waits for one key and
// puts the screen back as it was.
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"

namespace dok {

// Shows the box and waits for a key without a handler (keys with one run it and the wait goes
// on). Texts are code page 858; a CR in `text` starts a new line, and lines also break after
// 56 characters, in mid-word. With `bprestart` a notice that the program ends now follows the
// text. `blangenglish` picks the language of the key line and the notice.
//
// `farbe`, when given, becomes the colour setting before the box is drawn, `stfarbe` after the
// key; the box itself restores no colours. The screen comes back as it was; the cursor stays
// where the wait left it (column 0 of row 20, after the key's character if it has one).
//
// Layout: frame rows 10..20, columns 10..69; title centred on row 11, columns 11..66; a rule on
// row 12, columns 11..68; text from row 13, columns 13..68 (six rows of room; a longer text
// runs over the frame, and the screen is restored all the same); key line centred on row 19,
// columns 11..67.
void LANG_MESSAGEBOX(Console& con, bool blangenglish, std::string_view titel, std::string_view text,
                     bool bprestart = false, std::optional<std::string_view> farbe = std::nullopt,
                     std::optional<std::string_view> stfarbe = std::nullopt);

}  // namespace dok
