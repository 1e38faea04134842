// Calendar days as Julian Day Numbers (0 is the empty date) and their texts.
#pragma once

#include <cstdint>

namespace dok {

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Julian Day Number of a proleptic Gregorian date; 0 when the date does not exist
// (or the year is outside 0..9999).
int32_t day_number(int year, int month, int day);
// The calendar date of a day number; {0,0,0} for 0 or a negative number.
CivilDate civil_from_day(int32_t jdn);

}  // namespace dok
