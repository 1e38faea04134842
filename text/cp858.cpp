#include "text/cp858.h"

#include <algorithm>
#include <array>

namespace dok::cp858 {
namespace {

// Code page 850 with the euro sign at 0xD5; 0x00..0x1F and 0x7F are the control codes.
constexpr std::array<char16_t, 256> kUnicode{{
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
}};

// What a screen cell shows for the control bytes 1..31 (index 0 is the blank of byte 0).
constexpr char32_t kControlGlyphs[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t kGlyph7F = U'⌂';

constexpr unsigned char kAe = 0x8E, kOe = 0x99, kUe = 0x9A;  // Ä Ö Ü
constexpr unsigned char kae = 0x84, koe = 0x94, kue = 0x81;  // ä ö ü
constexpr unsigned char kSz = 0xE1;                          // ß

// The collation: control bytes, blank, punctuation, digits and @ first; then the capitals with
// each umlaut after its base letter; [ \ ] ^ _ `; the small letters likewise (ß after s); and
// every other byte last, in byte order.
constexpr std::array<uint8_t, 256> make_ranks() {
  std::array<uint8_t, 256> r{};
  std::array<bool, 256> placed{};
  int next = 0;
  auto put = [&](unsigned b) {
    r[b] = static_cast<uint8_t>(next++);
    placed[b] = true;
  };
  for (unsigned b = 0x00; b <= 0x40; ++b) put(b);
  for (unsigned b = 'A'; b <= 'Z'; ++b) {
    put(b);
    if (b == 'A') put(kAe);
    if (b == 'O') put(kOe);
    if (b == 'U') put(kUe);
  }
  for (unsigned b = 0x5B; b <= 0x60; ++b) put(b);
  for (unsigned b = 'a'; b <= 'z'; ++b) {
    put(b);
    if (b == 'a') put(kae);
    if (b == 'o') put(koe);
    if (b == 's') put(kSz);
    if (b == 'u') put(kue);
  }
  for (unsigned b = 0x7B; b <= 0xFF; ++b) {
    if (!placed[b]) put(b);
  }
  return r;
}
constexpr std::array<uint8_t, 256> kRanks = make_ranks();
static_assert(kRanks[0xFF] == 255 && kRanks['Z'] < kRanks['_'] && kRanks[kSz] < kRanks['t']);

// (code point, byte) sorted by code point, for the way back.
struct Reverse {
  char16_t cp;
  unsigned char byte;
};
constexpr std::array<Reverse, 256> make_reverse() {
  std::array<Reverse, 256> r{};
  for (unsigned b = 0; b < 256; ++b) r[b] = {kUnicode[b], static_cast<unsigned char>(b)};
  std::sort(r.begin(), r.end(), [](const Reverse& a, const Reverse& b) { return a.cp < b.cp; });
  return r;
}
constexpr std::array<Reverse, 256> kReverse = make_reverse();

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at s[i]; returns its length, or 0 when the bytes there are not
// a well-formed character (bad lead, missing continuation, overlong form, surrogate, > U+10FFFF).
size_t decode_utf8(std::string_view s, size_t i, char32_t* cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len;
  char32_t min;
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, *cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, *cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, *cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (b & 0x3F);
  }
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

char32_t to_unicode(unsigned char b) {
  return kUnicode[b];
}

char32_t screen_symbol(unsigned char b) {
  if (b < 0x20) return kControlGlyphs[b];
  if (b == 0x7F) return kGlyph7F;
  return kUnicode[b];
}

bool from_unicode(char32_t cp, unsigned char* out) {
  if (cp > 0xFFFF) return false;
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                             [](const Reverse& r, char32_t c) { return r.cp < c; });
  if (it == kReverse.end() || it->cp != cp) return false;
  *out = it->byte;
  return true;
}

// The umlauts' upper and lower case, the letters outside a..z that have both: one table for
// both directions.
namespace {
struct CasePair {
  unsigned char upper, lower;
};
constexpr CasePair kUmlautCases[] = {{kAe, kae}, {kOe, koe}, {kUe, kue}};
}  // namespace

unsigned char upper(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 'a' + 'A');
  for (const CasePair& c : kUmlautCases)
    if (b == c.lower) return c.upper;
  return b;
}

unsigned char lower(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b - 'A' + 'a');
  for (const CasePair& c : kUmlautCases)
    if (b == c.upper) return c.lower;
  return b;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
  return out;
}

bool is_alpha(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == kAe || b == kOe || b == kUe ||
         b == kae || b == koe || b == kue || b == kSz;
}

uint8_t rank(unsigned char b) {
  return kRanks[b];
}

int compare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ra = kRanks[static_cast<unsigned char>(a[i])];
    const int rb = kRanks[static_cast<unsigned char>(b[i])];
    if (ra != rb) return ra - rb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string from_utf8(std::string_view utf8, char missing) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    size_t len = decode_utf8(utf8, i, &cp);
    unsigned char b = 0;
    if (len == 0) {
      out += missing;  // one replacement per stray byte
      ++i;
      continue;
    }
    out += from_unicode(cp, &b) ? static_cast<char>(b) : missing;
    i += len;
  }
  return out;
}

std::string to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) append_utf8(out, kUnicode[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace dok::cp858
