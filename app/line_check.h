// Is an input line an announcement that may be merged? Every line is judged whole before
// anything of it reaches the DOK table: a line that can't be read as six sound fields is
// rejected with its reason (traced in the log and counted), never merged in part.
//
// A line is rejected when, in this order:
//   it is longer than the staging's line field, holds bytes that are not UTF-8 in a UTF-8
//   file, or a character the code page lacks (found while loading, kept by the caller);
//   it is empty or blank;
//   it has fewer than six fields, or text in a seventh (empty ones, as a spreadsheet adds for
//   empty columns, are dropped);
//   the DOK is empty, holds a blank or a control character, or is longer than the DOK field
//   of the DOK table (or of the staging);
//   the occasion is longer than the staging holds;
//   the call sign is empty, holds a blank or a control character, or is longer than the
//   staging holds;
//   the second DOK is longer than the staging holds;
//   a date text that is not empty (blanks and points only) is not a valid date.
// Lengths are those of the values as the merge takes them: trailing blanks do not count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/announcement.h"

namespace dok {

class DateSettings;

enum class Rejection {
  kNone,
  kLineTooLong,
  kNotUtf8,
  kNotInCodePage,
  kEmpty,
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

struct Verdict {
  Rejection reason = Rejection::kNone;
  size_t limit = 0;  // the width exceeded, for the "longer than" reasons
  explicit operator bool() const { return reason == Rejection::kNone; }
};

// The widths a line must fit: the staging's fields and the DOK table's DOK field.
struct LineLimits {
  size_t line = 256;
  size_t dok = 20;
  size_t occasion = 100;
  size_t call = 15;
  size_t second_dok = 10;
  size_t table_dok = 20;
};

// Judges a line of code page 858 (blank padding behind it allowed), cutting it at ";" as the
// staging does; for a sound line fills *out. Dates are read under `dates`.
Verdict check_line(std::string_view line, const LineLimits& limits, const DateSettings& dates,
                   Announcement* out);

// The reason as the log gives it, in English or German (ASCII).
std::string rejection_text(const Verdict& v, bool english);

}  // namespace dok
