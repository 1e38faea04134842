// One announcement, in the two forms a sound input line takes: its fields as they stand in the
// line, which the staging keeps in tempdok.dbf, and the announcement the merge works with, which
// the line check makes of them (announcement_of, app/line_check.h).
#pragma once

#include <cstdint>
#include <string>

namespace dok {

// The six fields of an announcement in one of its two forms (Form tells them apart: a value of
// one is never taken for the other).
template <class Form>
struct AnnouncementFields {
  std::string dok;
  std::string occasion;
  std::string call;
  int32_t first_day = 0;  // 0: no day
  int32_t last_day = 0;
  std::string second_dok;
};

// The fields as they stand in the input line (blanks around them included, the padding of the
// line's last field aside; as tempdok holds them, padded to the field widths), the two dates
// read.
using LineFields = AnnouncementFields<struct AsInLine>;
// An announcement as the merge takes it: the DOK, the call sign and the second DOK upper-cased
// and trimmed, the occasion trimmed with its case kept, the two dates.
using Announcement = AnnouncementFields<struct AsTaken>;

}  // namespace dok
