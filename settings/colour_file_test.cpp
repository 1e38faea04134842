/*
 * Builds variable files in memory, byte by byte, and checks what read_mem_records hands to its
 * sink. record joins a header and a value, text_rec and dbl prepare texts and doubles for it, and
 * parse collects the results in file order. The tests run from well-formed records through length
 * limits to damaged input, where the count of surviving records matters.
 */
#include "settings/colour_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace dok {
namespace {

// One record as the writer lays it out.
std::string record(const std::string& name, unsigned char type, unsigned char b16,
                   unsigned char b17, const std::string& value) {
  // Nothing ties b16 and b17 to value.size(), so a test can declare 200 bytes and supply 5.
  std::string h(32, '\0');
  // Copies up to 11 bytes, one more than the reader takes, so that a name can fill byte 10 where
  // the NUL belongs.
  std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 11));
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  return h + value;
}
std::string text_rec(const std::string& name, const std::string& text) {
  // The closing NUL counts: 65534 characters give 65535, 0xFF in both length bytes, the largest
  // value they hold.
  const size_t len = text.size() + 1;
  return record(name, 0xC3, len & 0xFF, len >> 8, text + '\0');
}
std::string dbl(double d) {
  std::string s(8, '\0');
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(bits >> (8 * i));
  return s;
}

std::vector<MemValue> parse(const std::string& bytes) {
  std::vector<MemValue> out;
  read_mem_records(bytes, [&](MemValue&& v) { out.push_back(std::move(v)); });
  return out;
}

TEST(MemFile, EveryKind) {
  // ZAHL is 10 wide with 2 decimals; the reader takes off the decimals and the point, 10 - (2 + 1)
  // = 7. The half day in ZEIT becomes 43200000 ms.
  const std::string file =
      text_rec("FARBE_STD", "W+/B,W+/G+,,,B/W") + record("ZAHL", 0xCE, 10, 2, dbl(1234.5)) +
      record("TAG", 0xC4, 1, 0, dbl(2451545.0)) + record("leer", 0xC4, 1, 0, dbl(0)) +
      record("BLANGENGLI", 0xCC, 1, 0, std::string(1, '\0')) +
      record("WAHR", 0xCC, 1, 0, std::string(1, '\x07')) +
      record("ZEIT", 0xD4, 1, 0, dbl(2451545.5)) + "\x1A";
  const auto v = parse(file);
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].name, "FARBE_STD");
  EXPECT_EQ(v[0].type, 'C');
  EXPECT_EQ(v[0].text, "W+/B,W+/G+,,,B/W");
  EXPECT_EQ(v[1].type, 'N');
  EXPECT_DOUBLE_EQ(v[1].number, 1234.5);
  EXPECT_EQ(v[1].decimals, 2);
  EXPECT_EQ(v[1].width, 7);
  EXPECT_EQ(v[2].date, 2451545);
  EXPECT_EQ(v[3].name, "leer");
  EXPECT_EQ(v[3].date, 0);
  EXPECT_FALSE(v[4].logical);
  EXPECT_TRUE(v[5].logical);
  EXPECT_EQ(v[6].type, 'T');
  EXPECT_EQ(v[6].date, 2451545);
  EXPECT_EQ(v[6].millis, 43200000);
}

TEST(MemFile, TextLengthsAndPlainTypeLetters) {
  // Type letters come with and without bit 7, which the reader masks off.
  auto v = parse(record("A", 0xC3, 1, 0, std::string(1, '\0')) +
                 record("B", 'C', 4, 0, "abcX") +  // last byte dropped, whatever it is
                 record("C", 0xC3, 0, 0, "") +     // length 0: empty text
                 record("D", 'L', 1, 0, "\x01") +
                 record("NAME_TEN_C", 0xC3, 2, 0, std::string("z\0", 2)));
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0].text, "");
  EXPECT_EQ(v[1].text, "abc");
  EXPECT_EQ(v[2].text, "");
  EXPECT_TRUE(v[3].logical);
  EXPECT_EQ(v[4].name, "NAME_TEN_C");

  std::string big(70000, 'q');
  v = parse(text_rec("BIG", big.substr(0, 65534)));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].text.size(), 65534u);
}

// Bytes 16 and 17 of the unknown type must not be taken as a length, or the good record behind it
// would be swallowed.
TEST(MemFile, DamagedFiles) {
  const std::string good = text_rec("FARBE_STD", "W/B");
  struct Case {
    const char* name;
    std::string bytes;
    size_t records;
  } cases[] = {
      {"empty file", "", 0},
      {"only the end mark", "\x1A", 0},
      {"header cut short", good + std::string(20, 'x'), 1},
      {"text value cut short", good + record("X", 0xC3, 200, 0, "short"), 1},
      {"number cut short", good + record("X", 0xCE, 5, 0, "1234"), 1},
      {"unknown type skipped without value", record("X", 0xC1, 9, 9, "") + good, 1},
      {"name without NUL in byte 10", record("ABCDEFGHIJK", 0xCC, 1, 0, "\x01"), 1},
      {"nan and huge dates",
       record("D1", 0xC4, 1, 0, dbl(NAN)) + record("D2", 0xC4, 1, 0, dbl(1e300)) +
           record("T1", 0xD4, 1, 0, dbl(-1e300)),
       3},
  };
  for (const auto& c : cases) {
    const auto v = parse(c.bytes);
    EXPECT_EQ(v.size(), c.records) << c.name;
    for (const auto& r : v) {
      EXPECT_LE(r.name.size(), 10u) << c.name;
      // NaN and out-of-range days do not drop their records: they arrive with date 0.
      EXPECT_GE(r.date, 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace dok
