// One announcement, in the two forms a sound input line takes: its fields as they stand in the
// line, which the staging keeps in tempdok.dbf, and the announcement the merge works with, which
// the line check makes of them (announcement_of, app/line_check.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dok {

// The six fields of an announcement in one of its two forms (Form tells them apart: a value of
// one is never taken for the other), the texts held or (Text std::string_view) seen elsewhere.
template <class Form, class Text = std::string>
struct AnnouncementFields {
  Text dok;
  Text occasion;
  Text call;
  int32_t first_day = 0;  // 0: no day
  int32_t last_day = 0;
  Text second_dok;
};

// The fields as they stand in the input line (blanks around them included, the padding of the
// line's last field aside; as tempdok holds them, padded to the field widths), the two dates
// read.
using LineFields = AnnouncementFields<struct AsInLine>;
// The same seen where they stand (a line, a record of tempdok).
using LineFieldsView = AnnouncementFields<AsInLine, std::string_view>;
// An announcement as the merge takes it: the DOK, the call sign and the second DOK upper-cased
// and trimmed, the occasion trimmed with its case kept, the two dates.
using Announcement = AnnouncementFields<struct AsTaken>;

}  // namespace dok
