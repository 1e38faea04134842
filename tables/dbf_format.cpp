/*
 * Converts between the bytes of a DBF table and the program's own values, and screens the version
 * byte and field types. A FieldDesc passes through normalise_field before encode_descriptor lays
 * it out in a header; decode_descriptor reads one back without that check. Its width, decimals and
 * type then steer encode_field and decode_field, which turn a Value into a record cell and back.
 * The functions keep no state between calls and report failure through their results, leaving
 * faults to the caller.
 */
#include "tables/dbf_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "text/cp858.h"

namespace dok::dbf {

namespace {

// Right-aligned decimal text of a number with `decimals` fraction digits, halves rounded away
// from zero, independent of the C locale; empty when it does not fit `width`.
std::string format_number(double x, uint32_t width, uint32_t decimals) {
  if (!std::isfinite(x)) return {};
  std::string s;
  double scaled = x * std::pow(10.0, decimals);
  // Below this bound the digits come from an integer, so a value that rounds to zero loses its
  // sign: -0.001 with 2 decimals gives 0.00.
  if (std::fabs(scaled) < 9e15) {  // exact in a long long: round there
    long long v = std::llround(scaled);
    s = std::to_string(v < 0 ? -v : v);
    if (decimals > 0) {
      // Pads with zeros so that a digit stands before the point: 0.05 with 2 decimals scales to 5,
      // becomes 005, then 0.05.
      if (s.size() <= decimals) s.insert(0, decimals + 1 - s.size(), '0');
      s.insert(s.size() - decimals, 1, '.');
    }
    if (v < 0) s.insert(0, 1, '-');
  } else {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed,
                             static_cast<int>(decimals));
    if (res.ec != std::errc()) return {};
    s.assign(buf, res.ptr);
  }
  // A number that fits has at least one digit, so encode_field can take an empty result as the
  // sign of failure.
  if (s.size() > width) return {};
  return std::string(width - s.size(), ' ') + s;
}

double parse_number(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  size_t e = s.find_last_not_of(' ');
  s = s.substr(b, e - b + 1);
  // std::from_chars accepts a minus sign but no leading plus, so the plus has to go first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double d = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), d);
  // Text that does not start as a number reads as 0, including the asterisks encode_field stores
  // for a number too wide.
  if (res.ec != std::errc()) return 0;
  return d;
}

}  // namespace

bool accepted_version(uint8_t v) {
  switch (v) {
    case 0x03:
    case 0x07:
    case 0x83:
    case 0x87:  // ours, with and without memo
    case 0x30:
    case 0x31:
    case 0x32:
    case 0xE5:
    case 0xF5:  // other table and memo kinds
    case 0x06:
    case 0x86:
    case 0xE6:
    case 0xF6:  // enciphered
      return true;
    default:
      return false;
  }
}

// Case matters here, and the list is wider than the five types normalise_field allows in a new
// table.
bool accepted_type(char t) {
  static constexpr std::string_view kAccepted = "CNDLMFIBTY+=^QVWPG248@0";
  return t != '\0' && kAccepted.find(t) != std::string_view::npos;
}

// Changes the descriptor in place, name and type even when it returns false. Leading blanks go
// before the name is cut, so they use up none of its length.
bool normalise_field(FieldDesc* f) {
  size_t start = f->name.find_first_not_of(' ');
  std::string name = start == std::string::npos ? std::string() : f->name.substr(start);
  name = cp858::upper(name);
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  f->name = name;
  f->type = static_cast<char>(cp858::upper(static_cast<unsigned char>(f->type)));
  switch (f->type) {
    case 'C':
      f->decimals = 0;
      return f->width <= 0xFFFF;
    case 'N':
      return f->width < 256 && f->decimals < 256;
    case 'D':
      // Widths 3 and 4 mark dates held as binary day numbers; any other width becomes the
      // eight-digit text form.
      if (f->width != 3 && f->width != 4) f->width = 8;
      f->decimals = 0;
      return true;
    case 'L':
      f->width = 1;
      f->decimals = 0;
      return true;
    case 'M':
      f->width = 10;
      f->decimals = 0;
      return true;
    default:
      return false;
  }
}

// Overwrites only the date, count, lengths and flags, so h must already hold a header; its version
// byte stays as it was. Both lengths are stored in 16 bits, and the caller must keep them within
// 65535.
void stamp_header(char* h, CivilDate today, uint32_t count, uint32_t header_length,
                  uint32_t record_length) {
  h[1] = static_cast<char>(today.year - 1900);
  h[2] = static_cast<char>(today.month);
  h[3] = static_cast<char>(today.day);
  put_le32(h + kOffCount, count);
  put_le16(h + kOffHeaderLength, static_cast<uint16_t>(header_length));
  put_le16(h + kOffRecordLength, static_cast<uint16_t>(record_length));
  h[kOffFlags] = static_cast<char>(h[kOffFlags] & 0x01);
}

void encode_descriptor(const FieldDesc& f, char* d) {
  // Clearing first leaves short names padded with zeros, which is where decode_descriptor stops
  // reading.
  std::memset(d, 0, kDescriptorSize);
  std::memcpy(d, f.name.data(), std::min(f.name.size(), kMaxNameLength));
  d[11] = f.type;
  if (f.type == 'C') {
    // A text width spans both bytes, low byte first: 300 is stored as 44 and 1, and read back as
    // 44 + 256 * 1.
    d[16] = static_cast<char>(f.width & 0xFF);
    d[17] = static_cast<char>(f.width >> 8);
  } else {
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
  }
}

FieldDesc decode_descriptor(const char* d) {
  FieldDesc f;
  // The limit of 11 keeps a name without a closing zero from running into the type byte.
  f.name.assign(d, strnlen(d, 11));
  f.type = d[11];
  // Going through uint8_t keeps widths above 127 positive where char is signed.
  const uint32_t b16 = static_cast<uint8_t>(d[16]);
  const uint32_t b17 = static_cast<uint8_t>(d[17]);
  if (f.type == 'C') {
    f.width = b16 + 256 * b17;
  } else {
    f.width = b16;
    f.decimals = b17;
    if (f.type == 'D' && f.width != 3 && f.width != 4) f.width = 8;
  }
  return f;
}

// On kWrongKind the cell is left untouched; on kTooWide it is filled with asterisks, ready to
// store.
FieldFit encode_field(const FieldDesc& f, const Value& v, std::string* cell) {
  switch (f.type) {
    case 'N':
    case 'F':
      if (!v.is_number()) return FieldFit::kWrongKind;
      *cell = format_number(v.as_number(), f.width, f.decimals);
      if (cell->empty()) {
        cell->assign(f.width, '*');
        return FieldFit::kTooWide;
      }
      return FieldFit::kFits;
    case 'D':
      if (!v.is_date()) return FieldFit::kWrongKind;
      if (f.width == 8) {
        *cell = format_date8(v.as_date());
      } else {
        cell->assign(f.width, '\0');
        const uint32_t d = static_cast<uint32_t>(v.as_date());
        // Low byte first: day 1000 (0x3E8) at width 3 becomes E8 03 00.
        for (size_t i = 0; i < f.width; ++i) (*cell)[i] = static_cast<char>((d >> (8 * i)) & 0xFF);
      }
      return FieldFit::kFits;
    case 'L':
      if (!v.is_logical()) return FieldFit::kWrongKind;
      cell->assign(f.width, ' ');
      if (!cell->empty()) (*cell)[0] = v.as_logical() ? 'T' : 'F';
      return FieldFit::kFits;
    case 'M':
      return FieldFit::kWrongKind;  // the table writes the memo and its block
    default:                        // C and the kinds we only carry as bytes
      if (!v.is_text()) return FieldFit::kWrongKind;
      *cell = v.as_text().substr(0, f.width);
      // Longer text is cut and shorter text padded with blanks; both count as kFits.
      cell->resize(f.width, ' ');
      return FieldFit::kFits;
  }
}

Value decode_field(const FieldDesc& f, std::string_view s) {
  switch (f.type) {
    case 'N':
    case 'F':
      return Value::number(parse_number(s));
    case 'D': {
      if (f.width == 8) return Value::date(parse_date8(s));
      int32_t v = 0;
      // Walks from the last byte to the first, undoing the low-byte-first order of encode_field.
      for (size_t i = s.size(); i-- > 0;) v = v << 8 | static_cast<uint8_t>(s[i]);
      return Value::date(v > 0 ? v : 0);
    }
    case 'L':
      return Value::logical(!s.empty() &&
                            (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y'));
    // Text keeps its trailing blanks.
    default:  // C, the memo reference of M and the kinds we only carry as bytes
      return Value::text(std::string(s));
  }
}

std::string format_date8(int32_t day) {
  if (!is_valid_day(day)) return std::string(8, ' ');
  const CivilDate c = civil_from_day(day);
  if (c.year == 0) return std::string(8, ' ');  // as other writers of the table leave it
  const int digits[8] = {c.year / 1000, c.year / 100 % 10, c.year / 10 % 10, c.year % 10,
                         c.month / 10,  c.month % 10,      c.day / 10,       c.day % 10};
  std::string out(8, '0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>('0' + digits[i]);
  return out;
}

// Anything but eight digits, a blank date included, gives 0.
int32_t parse_date8(std::string_view s) {
  if (s.size() != 8) return 0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v[i] = s[i] - '0';
  }
  const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int m = v[4] * 10 + v[5];
  const int d = v[6] * 10 + v[7];
  return day_number(y, m, d);
}

}  // namespace dok::dbf
