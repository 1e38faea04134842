// The encoding of an announcements file, decided once from the whole file before any line of it
// is taken: a file written as UTF-8 (a spreadsheet's "CSV UTF-8" export, with or without the
// byte-order mark), as UTF-16 (an editor's "Unicode", always with its mark), in the Windows code
// page, or in code page 858 (as the suite's own older programs write it) holds the same letters
// as different bytes, and a line read in the wrong one is garbled.
//
//   UTF-16 LE / BE    the file starts with the byte-order mark FF FE / FE FF
//   UTF-8             the file starts with the byte-order mark EF BB BF, or every byte of it
//                     is well-formed UTF-8 and at least one character takes several bytes
//   code page 858     no byte 0xC0..0xFF but 0xE1 (the code page's sharp s), at least one byte
//                     0x80..0x9F (where it keeps its umlauts and accented letters), and none of
//                     the bytes only Windows text uses there: 0x80 (euro), 0x91..0x93 (single
//                     quotes, opening double quote), 0x96, 0x97 (dashes). Every Windows-1252
//                     text with a letter from its upper half (ä ö ü ß é ...) has a byte of
//                     0xC0..0xFF, so it is never taken for this.
//   Windows-1252      anything else: plain ASCII, Windows umlauts, stray high bytes
#pragma once

#include <string>
#include <string_view>

namespace dok {

enum class InputEncoding { kWindows1252, kUtf8, kUtf16Le, kUtf16Be, kCodePage858 };

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

inline bool is_utf16(InputEncoding e) {
  return e == InputEncoding::kUtf16Le || e == InputEncoding::kUtf16Be;
}

// The byte-order mark a file of that encoding starts with ("" when it has none or may have one).
std::string_view byte_order_mark(InputEncoding e);

// Fed the file's bytes block by block, in order, from its first byte.
class EncodingSniffer {
 public:
  void feed(std::string_view block);
  // The decision over everything fed so far, taken as the whole file.
  InputEncoding encoding() const;

 private:
  std::string head_;     // the first bytes, up to the length of the byte-order mark
  std::string pending_;  // the end of the last block from a byte that may begin a cut sequence
  bool valid_ = true;
  bool multibyte_ = false;
  // What tells code page 858 from Windows-1252 (see the table above).
  bool upper_letters_ = false;  // a byte 0xC0..0xFF other than 0xE1
  bool low_half_ = false;       // a byte 0x80..0x9F
  bool windows_only_ = false;   // 0x80, 0x91..0x93, 0x96 or 0x97
};

}  // namespace dok
