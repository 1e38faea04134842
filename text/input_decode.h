// The lines of an announcements file turned into code page 858, whole or not at all, whatever the
// encoding the file was written in (text/encoding.h):
//
//   Windows-1252   every character of the Windows code page that code page 858 holds becomes its
//                  byte there (the umlauts, é è á ç ñ Å ø £ ¥ µ € and the rest); the five bytes
//                  Windows leaves undefined are characters the code page lacks (U+0081 ...)
//   code page 858  taken as it is
//   UTF-8, UTF-16  every character code page 858 holds becomes its byte (a UTF-16 file reaches
//                  the line as UTF-8: Utf16Decoder)
//
// In every encoding alike, the typographic forms a word processor's autocorrect types are written
// as their plain forms, which code page 858 lacks the others of:
//
//   ‘ ’ ‚ ‛                     '     (U+2018..U+201B)
//   “ ” „ ‟                     "     (U+201C..U+201F)
//   ‐ ‑ ‒ – — ―  and minus −    -     (U+2010..U+2015, U+2212)
//   …                           ...   (U+2026)
//
// Any other character the code page lacks makes the line undecodable: the first such character
// and its column (in characters, from 1) are named. So is the first byte that is not part of a
// well-formed character (UTF-8, and a lone surrogate or cut unit of UTF-16).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.h"

namespace dok {

struct DecodedLine {
  enum class Status { kOk, kInvalid, kUnmappable };
  Status status = Status::kOk;
  // kUnmappable: the first character the code page lacks; kInvalid: the first byte that is not
  // part of a well-formed character.
  char32_t character = 0;
  size_t column = 0;       // where that stands in the line, in characters from 1
  size_t plain_forms = 0;  // typographic characters written as their plain forms
  // Where in the decoded line a typographic double quote was written as '"', in ascending
  // order: text, not the quote a spreadsheet puts around a field.
  std::vector<size_t> text_quotes;
};

// Decodes one line of the file (without its line end) into *out. On a failure *out holds the
// line with '?' for each character that could not be taken, for showing what was there.
DecodedLine decode_line(InputEncoding encoding, std::string_view line, std::string* out);

// UTF-16 (after its byte-order mark) to UTF-8, fed block by block. A unit that can't be part of a
// character (a lone surrogate, an odd byte at the end) becomes the byte 0xFF, which no UTF-8 text
// holds, so the line it stands in is found invalid. U+FEFF after the first unit is kept.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool big_endian) : big_endian_(big_endian) {}
  // Appends the UTF-8 of the bytes to *utf8; a unit or pair cut by the block's end waits.
  void feed(std::string_view bytes, std::string* utf8);
  // The end of the file: what waits is written (as invalid).
  void finish(std::string* utf8);

 private:
  bool big_endian_;
  std::string pending_;  // an odd byte, or a high surrogate waiting for its pair
};

}  // namespace dok
