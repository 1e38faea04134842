// Calendar days as Julian Day Numbers (0 is the empty date) and their texts.
//
// A date is an int32_t day number: the Julian Day Number of a proleptic Gregorian day with a
// year of 0 to 9999, or 0 for the empty date. Texts are converted under DateSettings (picture,
// four-digit-year flag, two-digit-year window); table files hold dates as "YYYYMMDD"
// (tables/dbf_format.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dok {

class FaultHandler;

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Julian Day Number of a proleptic Gregorian date; 0 when the date does not exist
// (or the year is outside 0..9999).
int32_t day_number(int year, int month, int day);
// The calendar date of a day number; {0,0,0} for 0 or a negative number.
CivilDate civil_from_day(int32_t jdn);
// True for the day numbers of 1 Jan 0 .. 31 Dec 9999 (not for the empty date).
bool is_valid_day(int32_t jdn);

// How date texts are read and written. The defaults are those a process starts with.
class DateSettings {
 public:
  // Picture: D, M and Y (either case) stand for day, month and year digits, anything else is
  // literal. Stored as given; the four-digit-year flag follows the first run of Y letters
  // (on when it has four or more).
  void set_picture(std::string picture);
  // Switching the flag rewrites the picture: upper case, its first run of Y letters becomes
  // YYYY (on) or YY (off), and a picture without Y gets one put in front. No change when the
  // flag already has that value.
  void set_century(bool on);
  // The same from a text: "ON..." or "OFF..." in either case; any other text changes nothing.
  void set_century_text(std::string_view text);
  // Start of the hundred-year window for two-digit years. A negative year is an argument
  // fault (BASE 1/2020, no retry or default) raised through faults; the epoch then stays and
  // the result is false.
  [[nodiscard]] bool set_epoch(int year, FaultHandler& faults);

  const std::string& picture() const { return picture_; }
  // The part (D, M or Y) that each number of a date text fills, in turn: the order in which the
  // picture first has them, the ones it lacks following in the order day, month, year.
  const std::array<char, 3>& part_order() const { return part_order_; }
  bool century() const { return century_; }
  int epoch() const { return epoch_; }

 private:
  std::string picture_ = "mm/dd/yy";
  std::array<char, 3> part_order_ = {'M', 'D', 'Y'};  // worked out whenever the picture changes
  bool century_ = false;
  int epoch_ = 1900;
};

// Reads a date from text under the picture's order of day, month and year. Text before the
// first digit is skipped; each run of non-digits after a number moves to the next part and the
// third ends the scan. Years 0..99 are placed in the epoch window. Anything that gives no real
// day (31.02., month 13, an empty text) is the empty date 0; this never fails.
int32_t date_from_text(std::string_view text, const DateSettings& settings);
// The first ten characters of the picture filled in: DD, MM two digits, YYYY four, YY the last
// two; other characters copied in upper case. The empty date, and any number that is no valid
// day, blanks out every D, M and Y and keeps the rest ("  .  .    ").
std::string date_to_text(int32_t jdn, const DateSettings& settings);

}  // namespace dok
