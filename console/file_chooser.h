// The file selection: a sorted list of the current directory's files in a double-line window at
// the left of the screen, picked with the list chooser.
//
// Window: frame at rows 2..14, columns 4..21; list area rows 3..13, columns 5..20 (11 rows of 16
// columns). Names longer than 16 bytes are shown cut and returned whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fs/file_system.h"

namespace dok {

// The list chooser over the rectangle (top, left)-(bottom, right): one item per row, the current
// one in the enhanced colour, starting with item 1 current on the top row. Items count up to the
// first empty one. Returns the chosen item's number (1-based), or 0 for Esc, Left or Right and
// for an empty list. Keys: Up, Down, Home, End, Page Up/Down, Ctrl+Home/End/Page Up/Page Down,
// Enter; keys with a handler run it and redraw the page; any other key with a character jumps to
// the next item starting with it (case-blind, wrapping, the current item excluded).
int choose_from_list(Console& con, int top, int left, int bottom, int right,
                     const std::vector<std::string>& items);

// Does the code-page name match a pattern with * and ? (case-blind)? "*.*" matches every name,
// also one without a dot.
bool matches_mask(std::string_view name, std::string_view mask);

// The regular, visible files of the current directory matching mask, as code page 858 names
// ('?' for characters it lacks), sorted by the code page's collation (trailing blanks ignored,
// a prefix first). A directory that can't be read gives an empty list.
std::vector<std::string> list_files(FileSystem& fs, std::string_view mask);

// Draws the window, runs the chooser over list_files(mask), clears the window (cursor at (2, 4))
// and returns the chosen name, or "" when none was chosen.
std::string DATEI_AUSW(Console& con, FileSystem& fs, std::string_view mask);

}  // namespace dok
