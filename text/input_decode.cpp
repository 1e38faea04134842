#include "text/input_decode.h"

#include <array>

#include "text/cp858.h"
#include "text/utf8.h"

namespace dok {
namespace {

// The characters Windows-1252 puts at 0x80..0x9F; 0 where it defines none (those bytes are then
// taken as the C1 control of the same number, as Windows does).
constexpr char32_t kWindowsLowHalf[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

char32_t windows_character(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F && kWindowsLowHalf[b - 0x80] != 0) return kWindowsLowHalf[b - 0x80];
  return b;  // the rest of Windows-1252 is Latin-1
}

// The plain form of a typographic character, or "" when it has none.
std::string_view plain_form(char32_t cp) {
  if (cp >= 0x2018 && cp <= 0x201B) return "'";
  if (cp >= 0x201C && cp <= 0x201F) return "\"";
  if ((cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212) return "-";
  if (cp == 0x2026) return "...";
  return "";
}

// Appends one character in code page 858 (its plain form when it has one instead), or notes why
// it can't be.
void put(char32_t cp, size_t column, std::string* out, DecodedLine* d) {
  unsigned char b = 0;
  if (cp858::from_unicode(cp, &b)) {
    *out += static_cast<char>(b);
    return;
  }
  if (const std::string_view plain = plain_form(cp); !plain.empty()) {
    if (plain == "\"") d->text_quotes.push_back(out->size());
    *out += plain;
    ++d->plain_forms;
    return;
  }
  *out += '?';
  if (d->status == DecodedLine::Status::kOk) {
    d->status = DecodedLine::Status::kUnmappable;
    d->character = cp;
    d->column = column;
  }
}

// Byte by byte for the single-byte code pages: each byte's character in code page 858, the
// character itself (0 when the byte has one of its own), or a plain form.
struct WindowsTable {
  std::array<unsigned char, 256> byte{};
  std::array<bool, 256> direct{};
};
WindowsTable make_windows_table() {
  WindowsTable t;
  for (unsigned b = 0; b < 256; ++b) {
    t.direct[b] = cp858::from_unicode(windows_character(static_cast<unsigned char>(b)), &t.byte[b]);
  }
  return t;
}

void decode_windows(std::string_view line, std::string* out, DecodedLine* d) {
  static const WindowsTable table = make_windows_table();
  out->reserve(line.size());
  size_t column = 0;
  for (const char ch : line) {
    const auto b = static_cast<unsigned char>(ch);
    ++column;
    if (table.direct[b]) {
      *out += static_cast<char>(table.byte[b]);
    } else {
      put(windows_character(b), column, out, d);
    }
  }
}

void decode_utf8(std::string_view line, std::string* out, DecodedLine* d) {
  out->reserve(line.size());
  size_t column = 0;
  for (size_t i = 0; i < line.size();) {
    ++column;
    char32_t cp = 0;
    const size_t len = utf8_decode(line, i, &cp);
    if (len == 0) {
      if (d->status != DecodedLine::Status::kInvalid) {
        d->status = DecodedLine::Status::kInvalid;
        d->character = static_cast<unsigned char>(line[i]);
        d->column = column;
      }
      *out += '?';
      ++i;
      continue;
    }
    if (d->status == DecodedLine::Status::kInvalid) {
      // Already failed: only the picture of the line is still wanted.
      unsigned char b = 0;
      *out += cp858::from_unicode(cp, &b) ? static_cast<char>(b) : '?';
    } else {
      put(cp, column, out, d);
    }
    i += len;
  }
}

}  // namespace

DecodedLine decode_line(InputEncoding encoding, std::string_view line, std::string* out) {
  out->clear();
  DecodedLine d;
  switch (encoding) {
    case InputEncoding::kCodePage858:
      out->assign(line);
      break;
    case InputEncoding::kWindows1252:
      decode_windows(line, out, &d);
      break;
    case InputEncoding::kUtf8:
    case InputEncoding::kUtf16Le:
    case InputEncoding::kUtf16Be:
      decode_utf8(line, out, &d);
      break;
  }
  return d;
}

void Utf16Decoder::feed(std::string_view bytes, std::string* utf8) {
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(bytes);
    bytes = joined;
    pending_.clear();
  }
  const auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian_ ? (a << 8 | b) : (b << 8 | a);
  };
  size_t i = 0;
  while (bytes.size() - i >= 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (bytes.size() - i < 4) break;  // its pair may be in the next block
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(*utf8, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 4;
        continue;
      }
      *utf8 += '\xFF';  // a high surrogate without its low one
      i += 2;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      *utf8 += '\xFF';  // a low surrogate alone
    } else {
      append_utf8(*utf8, u);
    }
    i += 2;
  }
  pending_.assign(bytes.substr(i));
}

void Utf16Decoder::finish(std::string* utf8) {
  if (!pending_.empty()) *utf8 += '\xFF';
  pending_.clear();
}

}  // namespace dok
