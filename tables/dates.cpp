/*
 * Converts between calendar dates, Julian Day Numbers and date texts. Reading collects up to three
 * numbers from a text, hands them out by part_order(), places a year below 100 in the epoch window
 * and leaves it to day_number whether the day exists. Writing splits the number with
 * civil_from_day and walks the picture. The mutable state is all in DateSettings, whose picture
 * setters keep picture, part order and century flag in step.
 */
#include "tables/dates.h"

#include <array>
#include <utility>

#include "base/fault.h"
#include "text/cp858.h"

namespace dok {
namespace {

constexpr int32_t kFirstDay = 1721060;  // 1 Jan 0
constexpr int32_t kLastDay = 5373484;   // 31 Dec 9999

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int month_length(int y, int m) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, since it indexes the table unchecked; day_number tests the month before it
  // calls.
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 'D', 'M', 'Y' for a picture letter of either case, 0 for anything else.
char picture_letter(char c) {
  char u = upper_ascii(c);
  return u == 'D' || u == 'M' || u == 'Y' ? u : 0;
}

// Length of the first run of Y (either case), 0 when there is none.
size_t first_y_run(std::string_view p, size_t* start) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (upper_ascii(p[i]) != 'Y') continue;
    size_t j = i;
    while (j < p.size() && upper_ascii(p[j]) == 'Y') ++j;
    *start = i;
    return j - i;
  }
  return 0;
}

// Fills from the right over zeros and drops digits beyond width: 5 in width 2 gives 05, 123 in
// width 4 gives 0123.
void put_digits(std::string& out, int value, int width) {
  const size_t at = out.size();
  out.append(static_cast<size_t>(width), '0');
  for (int k = width - 1; k >= 0 && value > 0; --k, value /= 10)
    out[at + static_cast<size_t>(k)] = static_cast<char>('0' + value % 10);
}

// Which part (day, month, year) each number fills, by first appearance in the picture;
// letters the picture lacks take the places left, in the order day, month, year.
std::array<char, 3> part_order_of(std::string_view picture) {
  std::array<char, 3> order{};
  size_t parts = 0;
  for (char c : picture) {
    char l = picture_letter(c);
    if (l == 0) continue;
    bool seen = false;
    for (size_t k = 0; k < parts; ++k) seen = seen || order[k] == l;
    if (!seen) order[parts++] = l;
    if (parts == 3) break;
  }
  for (char l : {'D', 'M', 'Y'}) {
    bool seen = false;
    for (size_t k = 0; k < parts; ++k) seen = seen || order[k] == l;
    if (!seen) order[parts++] = l;
  }
  return order;
}

}  // namespace

int32_t day_number(int year, int month, int day) {
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > month_length(year, month)) {
    return 0;
  }
  // January and February count as months 11 and 12 of the year before, so a leap day ends its
  // year. Adding 4800 and 4900 keeps the dividends positive, so that truncating division rounds
  // down. 1 Jan 2000: 1 + 2483334 + 336 - 51 - 32075 = 2451545.
  const int a = month <= 2 ? 1 : 0;
  const int64_t y = year - a;
  return static_cast<int32_t>(day + ((y + 4800) * 1461) / 4 + (367 * (month - 2 + 12 * a)) / 12 -
                              (3 * ((y + 4900) / 100)) / 4 - 32075);
}

CivilDate civil_from_day(int32_t jdn) {
  if (jdn <= 0) return {};
  // Widened first, as 4 * l would overflow 32 bits for large day numbers. n counts centuries, i
  // years within one and j months from March; j / 11 is 1 for January and February, which moves
  // them into the next year.
  int64_t l = int64_t{jdn} + 68569;
  const int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int64_t j = 80 * l / 2447;
  const int64_t d = l - 2447 * j / 80;
  l = j / 11;
  const int64_t m = j + 2 - 12 * l;
  const int64_t y = 100 * (n - 49) + i + l;
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

bool is_valid_day(int32_t jdn) {
  return jdn >= kFirstDay && jdn <= kLastDay;
}

void DateSettings::set_picture(std::string picture) {
  picture_ = std::move(picture);
  // Read from picture_, because the parameter has been moved from.
  part_order_ = part_order_of(picture_);
  size_t start = 0;
  century_ = first_y_run(picture_, &start) >= 4;
}

void DateSettings::set_century(bool on) {
  if (on == century_) return;
  century_ = on;
  std::string p = cp858::upper(picture_);
  const char* years = on ? "YYYY" : "YY";
  size_t start = 0;
  if (size_t run = first_y_run(p, &start)) {
    p.replace(start, run, years);
  } else {
    p.insert(0, years);
  }
  picture_ = std::move(p);
  // An inserted year changes the order: dd.mm reads the year last, YYYYDD.MM reads it first.
  part_order_ = part_order_of(picture_);
}

void DateSettings::set_century_text(std::string_view text) {
  const std::string u = cp858::upper(text.substr(0, 3));
  if (u.starts_with("ON")) {
    set_century(true);
  } else if (u.starts_with("OFF")) {
    set_century(false);
  }
}

bool DateSettings::set_epoch(int year, FaultHandler& faults) {
  if (year < 0) {
    faults.raise(
        make_fault(runtime::kSubsystem, gen::kArgument, runtime::kSubArgument, {}, "SET_EPOCH"));
    return false;
  }
  epoch_ = year;
  return true;
}

int32_t date_from_text(std::string_view text, const DateSettings& settings) {
  const std::array<char, 3>& order = settings.part_order();
  // Numbers are capped well past any valid value, so long digit runs can't overflow.
  constexpr int64_t kCap = 1'000'000;
  std::array<int64_t, 3> value{};
  size_t part = 0;
  size_t i = 0;
  auto digit = [&](size_t k) { return text[k] >= '0' && text[k] <= '9'; };
  while (i < text.size() && !digit(i)) ++i;
  // A number the text lacks stays 0: a missing year goes through the window as 0, a missing day or
  // month gives the empty date.
  while (i < text.size() && part < 3) {
    if (digit(i)) {
      value[part] = std::min(value[part] * 10 + (text[i] - '0'), kCap);
      ++i;
    } else {
      while (i < text.size() && !digit(i)) ++i;
      ++part;
    }
  }

  int64_t day = 0, month = 0, year = 0;
  for (size_t k = 0; k < 3; ++k) {
    (order[k] == 'D' ? day : order[k] == 'M' ? month : year) = value[k];
  }
  if (year <= 99) {  // two digits: the window starting at the epoch
    // With epoch 1950, 23 is below 50 and gives 1900 + 100 + 23 = 2023, while 50 gives 1950.
    const int64_t epoch = settings.epoch();
    year += 100 * (epoch / 100) + (year < epoch % 100 ? 100 : 0);
  }
  // Tested in 64 bits before narrowing: set_epoch sets no upper limit, so the year may not fit an
  // int.
  if (year > 9999 || month > 12 || day > 31) return 0;
  return day_number(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

std::string date_to_text(int32_t jdn, const DateSettings& settings) {
  // The limit counts picture characters, not output: "d.m.yy, ab" has ten and gives "24.12.23,
  // AB". A cut inside the year run narrows it, so "dd. mm. yyyy" prints a two-digit year.
  const std::string_view pic = std::string_view(settings.picture()).substr(0, 10);
  std::string out;
  if (!is_valid_day(jdn)) {
    for (char c : pic) out += picture_letter(c) ? ' ' : c;
    return out;
  }
  const CivilDate d = civil_from_day(jdn);
  for (size_t i = 0; i < pic.size();) {
    const char l = picture_letter(pic[i]);
    if (l == 0) {
      out += static_cast<char>(cp858::upper_table()[static_cast<unsigned char>(pic[i])]);
      ++i;
      continue;
    }
    size_t run = 0;
    while (i < pic.size() && picture_letter(pic[i]) == l) ++i, ++run;
    if (l == 'D') {
      put_digits(out, d.day, 2);
    } else if (l == 'M') {
      put_digits(out, d.month, 2);
    } else if (run >= 4) {
      put_digits(out, d.year, 4);
    } else {
      put_digits(out, d.year % 100, 2);
    }
  }
  return out;
}

}  // namespace dok
