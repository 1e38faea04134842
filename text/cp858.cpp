#include "text/cp858.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "text/utf8.h"

namespace dok::cp858 {
namespace {

// Code page 850 with the euro sign at 0xD5. The lower half is ASCII, 0x00..0x1F and 0x7F the
// control codes; the upper half stands here 32 bytes a line from 0x80 (0xF0 is the soft hyphen,
// 0xFF the no-break space).
constexpr char16_t kUpperHalf[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒ"
    u"áíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"
    u"└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈ€ÍÎÏ┘┌█▄¦Ì▀"
    u"ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0";
static_assert(std::size(kUpperHalf) == 128 + 1);

constexpr std::array<char16_t, 256> make_unicode() {
  std::array<char16_t, 256> r{};
  for (unsigned b = 0; b < 0x80; ++b) r[b] = static_cast<char16_t>(b);
  for (unsigned b = 0x80; b < 0x100; ++b) r[b] = kUpperHalf[b - 0x80];
  return r;
}
constexpr std::array<char16_t, 256> kUnicode = make_unicode();

// What a screen cell shows for the control bytes 1..31 (index 0 is the blank of byte 0).
constexpr char32_t kControlGlyphs[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t kGlyph7F = U'⌂';

constexpr unsigned char kAe = 0x8E, kOe = 0x99, kUe = 0x9A;  // Ä Ö Ü
constexpr unsigned char kae = 0x84, koe = 0x94, kue = 0x81;  // ä ö ü
constexpr unsigned char kSz = 0xE1;                          // ß

// The umlauts' upper and lower case, the letters outside a..z that have both: one table for
// both directions.
struct CasePair {
  unsigned char upper, lower;
};
constexpr CasePair kUmlautCases[] = {{kAe, kae}, {kOe, koe}, {kUe, kue}};

// The upper case of every byte: a..z and the umlauts; every other byte is its own.
constexpr std::array<unsigned char, 256> make_upper() {
  std::array<unsigned char, 256> u{};
  for (unsigned b = 0; b < 256; ++b) u[b] = static_cast<unsigned char>(b);
  for (unsigned b = 'a'; b <= 'z'; ++b) u[b] = static_cast<unsigned char>(b - 'a' + 'A');
  for (const CasePair& c : kUmlautCases) u[c.lower] = c.upper;
  return u;
}
constexpr std::array<unsigned char, 256> kUpper = make_upper();

// The collation: control bytes, blank, punctuation, digits and @ first; then the capitals with
// each umlaut after its base letter; [ \ ] ^ _ `; the small letters likewise (ß after s); and
// every other byte last, in byte order.
constexpr std::array<uint8_t, 256> make_ranks() {
  std::array<unsigned char, 256> after{};  // the letter that sorts right after this one
  after['A'] = kAe, after['O'] = kOe, after['U'] = kUe;
  after['a'] = kae, after['o'] = koe, after['s'] = kSz, after['u'] = kue;
  std::array<uint8_t, 256> r{};
  std::array<bool, 256> placed{};
  int next = 0;
  auto put = [&](unsigned b) {
    r[b] = static_cast<uint8_t>(next++);
    placed[b] = true;
  };
  for (unsigned b = 0x00; b <= 'z'; ++b) {
    put(b);
    if (after[b] != 0) put(after[b]);
  }
  for (unsigned b = 'z' + 1; b <= 0xFF; ++b) {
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

unsigned char upper(unsigned char b) {
  return kUpper[b];
}

const std::array<unsigned char, 256>& upper_table() {
  return kUpper;
}

void upper_into(std::string_view s, std::string* out) {
  out->resize(s.size());
  char* to = out->data();
  for (const char c : s) *to++ = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
}

unsigned char lower(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b - 'A' + 'a');
  for (const CasePair& c : kUmlautCases)
    if (b == c.upper) return c.lower;
  return b;
}

std::string upper(std::string_view s) {
  std::string out;
  upper_into(s, &out);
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
    size_t len = utf8_decode(utf8, i, &cp);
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

Utf8Decode decode_utf8_whole(std::string_view utf8, std::string* out) {
  out->clear();
  bool invalid = false;
  bool unmappable = false;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t len = utf8_decode(utf8, i, &cp);
    unsigned char b = 0;
    if (len == 0) {
      invalid = true;
      *out += '?';
      ++i;
      continue;
    }
    if (from_unicode(cp, &b)) {
      *out += static_cast<char>(b);
    } else {
      unmappable = true;
      *out += '?';
    }
    i += len;
  }
  return invalid ? Utf8Decode::kInvalid : unmappable ? Utf8Decode::kUnmappable : Utf8Decode::kOk;
}

std::string to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) append_utf8(out, kUnicode[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace dok::cp858
