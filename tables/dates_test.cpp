/*
 * Checks the calendar arithmetic, the picture rules of DateSettings, the conversions between text
 * and day numbers, and the eight-character dates of table files. The later tests state dates as
 * CivilDate and convert them with day_number or civil_from_day, so they rest on the first test,
 * which checks those two against each other for the days of years 0 to 9999. Case tables stream
 * their input into the failure message, so a failing row can be told apart.
 */
#include "tables/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fault.h"
#include "tables/dbf_format.h"
#include "testing/scripted_fault_handler.h"

namespace dok {

// Lives in dok itself, not in the unnamed namespace, so that gtest finds it by argument-dependent
// lookup when it prints a CivilDate.
static std::ostream& operator<<(std::ostream& os, const CivilDate& d) {
  return os << d.year << "-" << d.month << "-" << d.day;
}

namespace {

// The settings the import parses with: the start-up sequence, then two-digit years from 1950.
DateSettings staging_settings() {
  ScriptedFaultHandler faults;
  DateSettings s;
  s.set_century(true);
  s.set_picture("dd.mm.yyyy");
  // Has to follow set_picture, whose yyyy leaves the flag on; switching it off rewrites the
  // picture to DD.MM.YY.
  s.set_century(false);
  EXPECT_TRUE(s.set_epoch(1950, faults));
  return s;
}

TEST(Dates, DayNumbersAreJulianDayNumbersForEveryDayOfYears0To9999) {
  EXPECT_EQ(day_number(2000, 1, 1), 2451545);
  EXPECT_EQ(day_number(1858, 11, 17), 2400001);
  EXPECT_EQ(day_number(0, 1, 1), 1721060);
  EXPECT_EQ(day_number(9999, 12, 31), 5373484);

  int32_t expected = day_number(0, 1, 1);
  for (int y = 0; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        const int32_t n = day_number(y, m, d);
        if (n == 0) continue;  // no such day
        ASSERT_EQ(n, expected) << y << "-" << m << "-" << d;
        ASSERT_EQ(civil_from_day(n), (CivilDate{y, m, d}));
        ++expected;
      }
    }
  }
  // 10000 years are 25 cycles of 146097 days: 1721060 + 3652425 = 5373485, one past the last day.
  // Days missing at the end of the range would pass the loop unnoticed.
  EXPECT_EQ(expected, 5373485);  // no day skipped or doubled
  for (auto [y, m, d] : {std::tuple{1900, 2, 29},
                         {2023, 2, 29},
                         {2023, 4, 31},
                         {2023, 13, 1},
                         {2023, 0, 1},
                         {2023, 1, 0},
                         {-1, 1, 1},
                         {10000, 1, 1}}) {
    EXPECT_EQ(day_number(y, m, d), 0) << y << "-" << m << "-" << d;
  }
  EXPECT_NE(day_number(2000, 2, 29), 0);
  EXPECT_EQ(civil_from_day(0), CivilDate{});
  EXPECT_EQ(civil_from_day(-5), CivilDate{});
  EXPECT_FALSE(is_valid_day(0));
  EXPECT_FALSE(is_valid_day(5373485));
}

TEST(Dates, PictureAndCenturyRewriting) {
  DateSettings s;
  EXPECT_EQ(s.picture(), "mm/dd/yy");
  EXPECT_FALSE(s.century());
  EXPECT_EQ(s.epoch(), 1900);

  s.set_century(true);
  EXPECT_EQ(s.picture(), "MM/DD/YYYY");
  s.set_picture("dd.mm.yyyy");
  EXPECT_TRUE(s.century());
  EXPECT_EQ(s.picture(), "dd.mm.yyyy");
  s.set_century(true);  // no change, so no rewrite either
  EXPECT_EQ(s.picture(), "dd.mm.yyyy");
  s.set_century(false);
  EXPECT_EQ(s.picture(), "DD.MM.YY");
  s.set_century(true);
  EXPECT_EQ(s.picture(), "DD.MM.YYYY");

  struct Case {
    const char* picture;
    bool century;
  };
  // yyyyy-mm-dd turns the flag on and yyy.mm.dd must turn it off again, as three letters are too
  // few. In YY.yyyy only the first run counts.
  for (Case c : {Case{"dd.mm.yy", false},
                 {"yyyyy-mm-dd", true},
                 {"yyy.mm.dd", false},
                 {"dd.mm", false},
                 {"YY.yyyy", false}}) {
    s.set_picture(c.picture);
    EXPECT_EQ(s.century(), c.century) << c.picture;
  }
  s.set_picture("dd.mm");
  // dd.mm has no year and so left the flag off; were it on, this call would return early and
  // insert nothing.
  s.set_century(true);
  EXPECT_EQ(s.picture(), "YYYYDD.MM");
  s.set_picture("yy.mm.dd yy");
  s.set_century(true);
  EXPECT_EQ(s.picture(), "YYYY.MM.DD YY");  // only the first run

  DateSettings t;
  t.set_century_text("on");
  EXPECT_TRUE(t.century());
  t.set_century_text("maybe");
  EXPECT_TRUE(t.century());
  t.set_century_text("OFFline");
  EXPECT_FALSE(t.century());
  t.set_century_text("");
  EXPECT_FALSE(t.century());
}

TEST(Dates, NegativeEpochIsAnArgumentFaultAndKeepsTheEpoch) {
  ScriptedFaultHandler faults({FaultAnswer::kDefault});
  DateSettings s;
  // An epoch other than the default 1900 shows that the failed call neither changes nor resets it.
  EXPECT_TRUE(s.set_epoch(1950, faults));
  EXPECT_FALSE(s.set_epoch(-1, faults));
  EXPECT_EQ(s.epoch(), 1950);
  ASSERT_EQ(faults.faults.size(), 1u);
  EXPECT_EQ(faults.faults[0].subsystem, "BASE");
  EXPECT_EQ(faults.faults[0].gen_code, gen::kArgument);
  EXPECT_EQ(faults.faults[0].sub_code, 2020);
  EXPECT_FALSE(faults.faults[0].can_retry);
}

TEST(Dates, TextToDateAsTheStagingPassReadsIt) {
  const DateSettings s = staging_settings();
  ASSERT_EQ(s.picture(), "DD.MM.YY");
  struct Case {
    const char* text;
    CivilDate want;  // {} for the empty date
  };
  // The window is 1950 to 2049, so 49 gives 2049 and 50 gives 1950, while 123 is above 99 and
  // stays. A missing year counts as 0 and becomes 2000. 2023-12-24 puts 2023 in the day and fails,
  // and the long run of nines stops at the cap of 1000000.
  const Case cases[] = {
      {"24.12.23", {2023, 12, 24}},
      {"24.12.49", {2049, 12, 24}},
      {"24.12.50", {1950, 12, 24}},
      {"01.03.20", {2020, 3, 1}},
      {"01.03.99", {1999, 3, 1}},
      {"24.12.2023", {2023, 12, 24}},
      {"5.3.21", {2021, 3, 5}},
      {"24/12/23", {2023, 12, 24}},
      {"24-12-23", {2023, 12, 24}},
      {"  am 24.12.23", {2023, 12, 24}},
      {"24.12.23 bis 31.12.23", {2023, 12, 24}},
      {"24 . 12 --- 23x99", {2023, 12, 24}},
      {"24.12.", {2000, 12, 24}},
      {"24.12", {2000, 12, 24}},
      {"24.12.123", {123, 12, 24}},
      {"29.02.24", {2024, 2, 29}},
      {"29.02.00", {2000, 2, 29}},
      {"01.01.0000", {2000, 1, 1}},  // a year of 0 is two-digit, whatever its width
      {"31.12.9999", {9999, 12, 31}},
      {"29.02.1900", {}},
      {"31.02.2020", {}},
      {"31.02.23", {}},
      {"00.05.23", {}},
      {"12.13.23", {}},
      {"2023-12-24", {}},
      {"24.12.10000", {}},
      {"99999999999999999999.1.1", {}},
      {"", {}},
      {"   ", {}},
      {" .  .  ", {}},
      {"  .  .    ", {}},
  };
  for (const Case& c : cases) {
    // civil_from_day turns the empty date 0 into {0,0,0}, which is what {} in a row stands for.
    EXPECT_EQ(civil_from_day(date_from_text(c.text, s)), c.want) << "'" << c.text << "'";
  }
}

TEST(Dates, TextToDateFollowsPictureOrderAndWindow) {
  ScriptedFaultHandler faults;
  DateSettings start;  // before start-up sets its own picture: month first, window from 1900
  DateSettings set;
  set.set_picture(start.picture());
  // The default order is written out in the class, not worked out from the default picture; this
  // fails if the two drift apart.
  EXPECT_EQ(start.part_order(), set.part_order());
  EXPECT_EQ(civil_from_day(date_from_text("01.03.2020", start)), (CivilDate{2020, 1, 3}));
  EXPECT_EQ(civil_from_day(date_from_text("01.03.20", start)), (CivilDate{1920, 1, 3}));

  DateSettings s;
  s.set_picture("yyyy-mm-dd");
  EXPECT_EQ(civil_from_day(date_from_text("2023-12-24", s)), (CivilDate{2023, 12, 24}));
  s.set_picture("dd.mm.yy");
  // The window is now 2030 to 2129, so 29 moves on to 2129 and 30 stays in 2030. set_picture
  // leaves the epoch alone, so 23 under mm/yy below becomes 2123.
  EXPECT_TRUE(s.set_epoch(2030, faults));
  EXPECT_EQ(civil_from_day(date_from_text("1.1.29", s)), (CivilDate{2129, 1, 1}));
  EXPECT_EQ(civil_from_day(date_from_text("1.1.30", s)), (CivilDate{2030, 1, 1}));
  s.set_picture("mm/yy");  // no day in the picture: it comes last
  EXPECT_EQ(civil_from_day(date_from_text("12/23/5", s)), (CivilDate{2023 + 100, 12, 5}));
}

TEST(Dates, DateToText) {
  DateSettings merge;
  merge.set_century(true);
  merge.set_picture("dd.mm.yyyy");
  struct Case {
    const char* picture;
    CivilDate date;
    const char* text;
  };
  const Case cases[] = {
      {"dd.mm.yyyy", {2023, 12, 24}, "24.12.2023"},
      {"dd.mm.yyyy", {2021, 3, 5}, "05.03.2021"},
      {"dd.mm.yyyy", {123, 1, 2}, "02.01.0123"},
      {"DD.MM.YY", {2005, 3, 1}, "01.03.05"},
      {"mm/dd/yy", {1999, 7, 4}, "07/04/99"},
      {"yyyy-mm-dd", {2023, 12, 24}, "2023-12-24"},
      {"dd.mm.yyyy x", {2023, 12, 24}, "24.12.2023"},  // ten characters at most
      {"d.m.yy, ab", {2023, 12, 24}, "24.12.23, AB"},  // single letters still two digits
      {"dd.mm.yyyy", {}, "  .  .    "},
      {"mm/dd/yy", {}, "  /  /  "},
      {"dd.mm.yyyy x", {}, "  .  .    "},
  };
  for (const Case& c : cases) {
    DateSettings s;
    s.set_picture(c.picture);
    // Year 0 marks the rows for the empty date, so this table can't hold a real date in year 0.
    const int32_t jdn = c.date.year ? day_number(c.date.year, c.date.month, c.date.day) : 0;
    EXPECT_EQ(date_to_text(jdn, s), c.text) << c.picture << " " << c.date;
  }
  EXPECT_EQ(date_to_text(-7, merge), "  .  .    ");
  EXPECT_EQ(date_to_text(day_number(2023, 12, 24), merge), "24.12.2023");
}

TEST(Dates, EightDigitTableForm) {
  EXPECT_EQ(dbf::format_date8(day_number(2023, 12, 24)), "20231224");
  EXPECT_EQ(dbf::format_date8(day_number(5, 1, 9)), "00050109");
  EXPECT_EQ(dbf::format_date8(day_number(0, 2, 29)), "        ");  // year 0 stays blank
  EXPECT_EQ(dbf::format_date8(0), "        ");
  EXPECT_EQ(dbf::format_date8(-1), "        ");
  EXPECT_EQ(dbf::format_date8(day_number(9999, 12, 31) + 1), "        ");
  struct Case {
    // A std::string with an explicit length can hold the NUL byte of one row. That row's literal
    // is split, as the digits after \0 would otherwise join it in an octal escape.
    std::string field;
    CivilDate want;
  };
  // A colon follows 9 in ASCII. Subtracting '0' without a digit test would give it the value 10
  // and turn 2023011: into 20 Jan 2023 and 1:000101 into 1 Jan 2000. Year 0 is read here, though
  // format_date8 writes it as blanks.
  const Case cases[] = {
      {"20231224", {2023, 12, 24}},
      {"00000229", {0, 2, 29}},  // year 0 is a leap year
      {"        ", {}},
      {"20230231", {}},
      {"2023122", {}},
      {"202312240", {}},
      {std::string("2023\0"
                   "1224",
                   8),
       {}},
      {"2023011:", {}},  // only digits make a day
      {"1:000101", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(civil_from_day(dbf::parse_date8(c.field)), c.want) << "'" << c.field << "'";
  }
}

}  // namespace
}  // namespace dok
