// One announcement: what the staging makes of a sound input line, keeps in tempdok.dbf, and the
// merge takes from there.
#pragma once

#include <cstdint>
#include <string>

namespace dok {

// The six fields of an input line as they stand in it (blanks around them included, the
// padding of the line's last field aside), the two dates read.
struct Announcement {
  std::string dok;
  std::string occasion;
  std::string call;
  int32_t first_day = 0;  // 0: no day
  int32_t last_day = 0;
  std::string second_dok;
};

}  // namespace dok
