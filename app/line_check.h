// Is an input line an announcement that may be merged? Every line is judged whole before
// anything of it reaches the DOK table: a line that can't be read as six sound fields is
// rejected with its reason (logged and counted), never merged in part.
//
// Fields are separated by ";" as spreadsheets write them: a field that begins with '"' (blanks
// before it allowed) is quoted and ends at the next lone '"'; "" inside it stands for one '"'
// and a ";" inside it is text; blanks around a quoted field are dropped. Any other field is the
// text up to the next ";" as it stands, blanks and '"' included.
//
// Two kinds of line are skipped, neither merged nor rejected:
//   an empty line: only blanks, tabs and separators (empty quoted fields too), as a spreadsheet
//   writes an empty row;
//   a title row: the first line that is not empty, when its two date fields both hold a letter
//   and no date (such as "von;bis" or "Start;End").
//
// A line is rejected when, in this order:
//   it is longer than the staging's line field, holds bytes that are not UTF-8 (UTF-16) in a
//   UTF-8 (UTF-16) file, or a character the code page lacks (found while loading, kept by the
//   caller);
//   a quoted field has no closing quote, or text follows its closing quote;
//   it has fewer than six fields, or text in a seventh (empty ones, as a spreadsheet adds for
//   empty columns, are dropped);
//   the DOK is empty, holds a blank or a control character, or is longer than the DOK field
//   of the DOK table (or of the staging);
//   the occasion is longer than the staging holds;
//   the call sign is empty, holds a blank or a control character, or is longer than the
//   staging holds;
//   the second DOK is longer than the staging holds;
//   a date text that is not empty (blanks and points only) is not a valid date: DD.MM.YYYY or
//   DD.MM.YY (any separators, day first) or YYYY-MM-DD (with " 00:00" or " 00:00:00" after it).
// Lengths are those of the values as the merge takes them: trailing blanks do not count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/announcement.h"
#include "app/staging_schema.h"

namespace dok {

class DateSettings;

enum class Rejection {
  kNone,
  kLineTooLong,
  kNotUtf8,
  kNotUtf16,
  kNotInCodePage,
  kQuoteNotClosed,
  kTextAfterQuote,
  kFewerFields,
  kMoreFields,
  kNoDok,
  kDokBlank,
  kDokControl,
  kDokTooLong,
  kOccasionTooLong,
  kNoCall,
  kCallBlank,
  kCallControl,
  kCallTooLong,
  kSecondDokTooLong,
  kBadFirstDay,
  kBadLastDay,
};

// A line that is skipped: neither merged nor rejected.
enum class Skip { kNo, kEmpty, kTitle };

struct Verdict {
  Rejection reason = Rejection::kNone;
  size_t limit = 0;  // the width exceeded, for the "longer than" reasons
  Skip skip = Skip::kNo;
  // Where the line went wrong, for the reasons that name it: the field (from 1) of a quote,
  // the column (in characters from 1) of a character or of text after a quote, and the
  // character (the byte for one not valid) for the encoding reasons.
  size_t field = 0;
  size_t column = 0;
  char32_t character = 0;
  // True for a line to merge.
  explicit operator bool() const { return reason == Rejection::kNone && skip == Skip::kNo; }
  bool rejected() const { return reason != Rejection::kNone; }
};

// The widths a line must fit: the staging's fields and the DOK table's DOK field.
struct LineLimits {
  size_t line = kLineField.width;
  size_t dok = kStagedDok.width;
  size_t occasion = kStagedOccasion.width;
  size_t call = kStagedCall.width;
  size_t second_dok = kStagedSecondDok.width;
  size_t table_dok = kStagedDok.width;
};

// Judges a line of code page 858 (blank padding behind it allowed); for a sound line fills
// *out with the fields as they stand (quotes taken off) and the dates read. Dates are read under
// `dates`. first_line: no line but empty ones came before, so the line may be a title row.
// text_quotes: the places (ascending) of '"' that stand for a typographic quote of the input,
// which are text wherever they stand.
Verdict check_line(std::string_view line, const LineLimits& limits, const DateSettings& dates,
                   bool first_line, LineFields* out, std::span<const size_t> text_quotes = {});

// The announcement the fields of a sound line stand for, as the merge takes it (see
// app/announcement.h): the one place a field is trimmed and upper-cased. The same for the
// fields of the line and for those tempdok holds for it.
Announcement announcement_of(const LineFieldsView& fields);
inline Announcement announcement_of(const LineFields& f) {
  return announcement_of(
      LineFieldsView{f.dok, f.occasion, f.call, f.first_day, f.last_day, f.second_dok});
}

// A date text of the input: YYYY-MM-DD (" 00:00" or " 00:00:00" after it allowed), else as
// date_from_text reads it under `dates`; 0 when it is no date.
int32_t input_date(std::string_view text, const DateSettings& dates);

// The reason as the log gives it, in English or German (ASCII).
std::string rejection_text(const Verdict& v, bool english);

}  // namespace dok
