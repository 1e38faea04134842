/*
 * Judges one line of code page text and turns a sound one into the fields of an announcement.
 * check_line cuts the line with split_fields, sorts out empty lines and a title row, then checks
 * codes, lengths and dates, and the first reason found ends the work. Codes are judged in the
 * trimmed, upper-cased form announcement_of gives, while the staging widths are measured on the
 * fields as they stand. rejection_text words a Verdict in English or German from the limit, field,
 * column or character stored with the reason. Nothing here keeps state between calls.
 */
#include "app/line_check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/import_run.h"
#include "tables/dates.h"
#include "text/cp858.h"

namespace dok {
namespace {

constexpr size_t kFields = 6;

std::string_view without_trailing_blanks(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

bool has_control(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t") == std::string_view::npos;
}

bool has_letter(std::string_view s) {
  for (const char c : s)
    if (cp858::is_alpha(static_cast<unsigned char>(c))) return true;
  return false;
}

// The date picture's own blank form (".  .") and an empty text stand for the empty date.
bool empty_date_text(std::string_view s) {
  return s.find_first_not_of(" .\t") == std::string_view::npos;
}

Verdict reject(Rejection r, size_t limit = 0) {
  return Verdict{.reason = r, .limit = limit};
}

// The fields of a line: the first six as values (quotes taken off), and whether a further one
// holds text.
struct Fields {
  std::array<std::string, kFields> value;
  size_t count = 0;
  bool extra_text = false;
};

// Cuts the line at its separators, quoted fields read as spreadsheets write them. A quote that
// is not closed, or text after a closing quote, is the verdict.
Verdict split_fields(std::string_view line, std::span<const size_t> text_quotes, Fields* f) {
  // The next quote of the spreadsheet's from `at` on (npos: none).
  const auto quote_from = [&](size_t at) {
    // Places listed in text_quotes are passed over, so a typographic quote neither opens nor
    // closes a field. binary_search needs that list ascending.
    for (;; ++at) {
      at = line.find('"', at);
      if (at == std::string_view::npos ||
          !std::binary_search(text_quotes.begin(), text_quotes.end(), at))
        return at;
    }
  };
  std::string quoted;
  for (size_t pos = 0;;) {
    const size_t field = f->count + 1;
    size_t at = pos;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::string_view value;
    if (at < line.size() && quote_from(at) == at) {
      quoted.clear();
      // Each turn appends the text up to the next quote. For "a""b"; it appends a, finds a second
      // quote right behind and adds one ", appends b, then stops at the lone quote.
      for (++at;;) {
        const size_t quote = quote_from(at);
        if (quote == std::string_view::npos) {
          Verdict v = reject(Rejection::kQuoteNotClosed);
          v.field = field;
          return v;
        }
        quoted.append(line.substr(at, quote - at));
        at = quote + 1;
        if (at < line.size() && quote_from(at) == at) {
          quoted += '"';
          ++at;
          continue;
        }
        break;
      }
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (at < line.size() && line[at] != ';') {
        Verdict v = reject(Rejection::kTextAfterQuote);
        v.field = field;
        // Code page 858 has one byte for each character, so the byte offset plus one is the
        // column.
        v.column = at + 1;
        return v;
      }
      value = quoted;
    } else {
      // Searches from pos, not from the first character that is no blank, so blanks in front of an
      // unquoted field stay in its value. Without a further separator the field runs to the end of
      // the line.
      at = std::min(line.find(';', pos), line.size());
      value = line.substr(pos, at - pos);
    }
    if (f->count < kFields) {
      f->value[f->count].assign(value);
    } else if (value.find_first_not_of(' ') != std::string_view::npos) {
      f->extra_text = true;
    }
    ++f->count;
    // A separator as the last character leaves pos at the end of the line and gives one more,
    // empty field: a;b; has three fields, and an empty line has one.
    if (at >= line.size()) return {};
    pos = at + 1;
  }
}

// The reasons a code (a DOK, a call sign) is rejected for.
struct CodeReasons {
  Rejection empty, blank, control, too_long;
};
constexpr CodeReasons kDokReasons{Rejection::kNoDok, Rejection::kDokBlank, Rejection::kDokControl,
                                  Rejection::kDokTooLong};
constexpr CodeReasons kCallReasons{Rejection::kNoCall, Rejection::kCallBlank,
                                   Rejection::kCallControl, Rejection::kCallTooLong};

// A code as the merge takes it (`taken`) must hold something, no blank and no control
// character, and the field as it stands (`field`) must fit the staging's `width`.
Verdict check_code(std::string_view field, std::string_view taken, size_t width,
                   const CodeReasons& r) {
  if (taken.empty()) return reject(r.empty);
  if (taken.find(' ') != std::string_view::npos) return reject(r.blank);
  if (has_control(taken)) return reject(r.control);
  // Measured on the field, not on the trimmed code: with a width of 4, a DOK A01 behind two blanks
  // is too long at 5 characters although the code has 3.
  if (without_trailing_blanks(field).size() > width) return reject(r.too_long, width);
  return {};
}

// Both date fields hold words, not dates: the column titles of a spreadsheet.
bool title_row(const Fields& f, const DateSettings& dates) {
  // Indexes 3 and 4 are the date fields. One field without a letter, or one that reads as a date,
  // makes the line data: von;31.12.2025 is no title.
  for (size_t i = 3; i < 5; ++i) {
    const std::string_view text = trimmed_view(f.value[i]);
    if (!has_letter(text) || input_date(text, dates) != 0) return false;
  }
  return true;
}

bool digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

int number(std::string_view s) {
  int n = 0;
  for (const char c : s) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

int32_t input_date(std::string_view text, const DateSettings& dates) {
  // YYYY-MM-DD, as spreadsheets write a date in the international form; a time of midnight may
  // follow when the cell was a date and time.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-' && digits(text.substr(0, 4)) &&
      digits(text.substr(5, 2)) && digits(text.substr(8, 2))) {
    // Behind the ten characters of the date only midnight is accepted: 2025-03-01 00:00 is read,
    // while 2025-03-01 12:30 gives 0 and does not go on to date_from_text.
    const std::string_view time = text.substr(10);
    if (!time.empty() && time != " 00:00" && time != " 00:00:00") return 0;
    return day_number(number(text.substr(0, 4)), number(text.substr(5, 2)),
                      number(text.substr(8, 2)));
  }
  return date_from_text(text, dates);
}

namespace {

// Upper case leaves the blanks that trimming takes where they are.
std::string upper_trimmed(std::string_view text) {
  std::string out;
  cp858::upper_into(trimmed_view(text), &out);
  return out;
}

}  // namespace

// The codes are trimmed and upper-cased; the occasion is trimmed but keeps its case.
Announcement announcement_of(const LineFieldsView& f) {
  return Announcement{.dok = upper_trimmed(f.dok),
                      .occasion = std::string(trimmed_view(f.occasion)),
                      .call = upper_trimmed(f.call),
                      .first_day = f.first_day,
                      .last_day = f.last_day,
                      .second_dok = upper_trimmed(f.second_dok)};
}

Verdict check_line(std::string_view line, const LineLimits& limits, const DateSettings& dates,
                   bool first_line, LineFields* out, std::span<const size_t> text_quotes) {
  Fields f;
  if (Verdict v = split_fields(line, text_quotes, &f); v.rejected()) return v;
  // Text past the sixth field counts, so a row with text only there is not empty. A row such as ;;
  // is skipped although it has three fields, because this test comes before the field count.
  bool empty = !f.extra_text;
  for (size_t i = 0; i < std::min(f.count, kFields); ++i) empty = empty && blank(f.value[i]);
  if (empty) return Verdict{.skip = Skip::kEmpty};
  if (f.count < kFields) return reject(Rejection::kFewerFields);
  // Stands before the test for further fields, so a title row with more than six titles is skipped
  // too. One with fewer than six has already been rejected.
  if (first_line && title_row(f, dates)) return Verdict{.skip = Skip::kTitle};
  if (f.extra_text) return reject(Rejection::kMoreFields);

  LineFields fields{.dok = std::move(f.value[0]),
                    .occasion = std::move(f.value[1]),
                    .call = std::move(f.value[2]),
                    // the line's padding is no part of it
                    .second_dok = std::string(without_trailing_blanks(f.value[5]))};
  const Announcement taken = announcement_of(fields);
  // check_code measures the field against the staging; the trimmed DOK has to fit the table's
  // field as well, which has a limit of its own. A Verdict converts to true when the line can go
  // on, so the else branch hands back the rejection.
  if (Verdict v = check_code(fields.dok, taken.dok, limits.dok, kDokReasons)) {
    if (taken.dok.size() > limits.table_dok)
      return reject(Rejection::kDokTooLong, limits.table_dok);
  } else {
    return v;
  }
  if (without_trailing_blanks(fields.occasion).size() > limits.occasion)
    return reject(Rejection::kOccasionTooLong, limits.occasion);
  if (Verdict v = check_code(fields.call, taken.call, limits.call, kCallReasons); !v) return v;
  if (fields.second_dok.size() > limits.second_dok)
    return reject(Rejection::kSecondDokTooLong, limits.second_dok);

  // 0 stands for the empty date. A blank text keeps it, which is why a 0 from input_date for any
  // other text is taken as a bad date.
  int32_t days[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string_view text = trimmed_view(f.value[3 + i]);
    if (empty_date_text(text)) continue;
    days[i] = input_date(text, dates);
    if (days[i] == 0) return reject(i == 0 ? Rejection::kBadFirstDay : Rejection::kBadLastDay);
  }
  // *out is written only after the last check, so a rejected or skipped line leaves it as the
  // caller passed it.
  fields.first_day = days[0];
  fields.last_day = days[1];
  *out = std::move(fields);
  return {};
}

namespace {

// digits is a minimum, filled up with zeros: 0xA with two digits gives 0A, and U+1F600 with four
// still gives 1F600. A 32-bit value needs at most 8 digits, and the callers ask for 2 or 4, so buf
// is not exceeded.
std::string hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

const char* say(bool en, const char* english, const char* german) {
  return en ? english : german;
}

std::string longer_than(bool en, const char* what_en, const char* what_de, size_t limit) {
  return std::string(en ? what_en : what_de) + say(en, " longer than ", " laenger als ") +
         std::to_string(limit) + say(en, " characters", " Zeichen");
}

std::string not_a_date(bool en, const char* day_en, const char* day_de) {
  return en ? std::string(day_en) + " is not a date (expected DD.MM.YYYY, DD.MM.YY or YYYY-MM-DD)"
            : std::string(day_de) +
                  " ist kein Datum (erwartet TT.MM.JJJJ, TT.MM.JJ oder JJJJ-MM-TT)";
}

std::string at_column(bool en, size_t column) {
  return say(en, " at column ", " in Spalte ") + std::to_string(column);
}

}  // namespace

std::string rejection_text(const Verdict& v, bool en) {
  switch (v.reason) {
    case Rejection::kNone:
      return "";
    case Rejection::kLineTooLong:
      return longer_than(en, "line", "Zeile", v.limit);
    case Rejection::kNotUtf8:
    case Rejection::kNotUtf16:
      // A column of 0 means that no place was stored, and the byte is then left out as well.
      return say(en, "not valid ", "kein gueltiges ") +
             std::string(v.reason == Rejection::kNotUtf8 ? "UTF-8" : "UTF-16") +
             (v.column == 0 ? ""
                            : (en ? " (byte 0x" : " (Byte 0x") + hex(v.character, 2) +
                                  at_column(en, v.column) + ")");
    case Rejection::kNotInCodePage:
      return (en ? "character U+" : "Zeichen U+") + hex(v.character, 4) + at_column(en, v.column) +
             say(en, ", which the DOK table cannot hold",
                 ", das die DOK-Tabelle nicht aufnehmen kann");
    case Rejection::kQuoteNotClosed:
      return say(en, "field ", "Feld ") + std::to_string(v.field) +
             say(en, ": quote not closed", ": Anfuehrungszeichen nicht geschlossen");
    case Rejection::kTextAfterQuote:
      return say(en, "field ", "Feld ") + std::to_string(v.field) +
             say(en, ": text after the closing quote",
                 ": Text nach dem schliessenden Anfuehrungszeichen") +
             at_column(en, v.column);
    case Rejection::kFewerFields:
      return say(en, "fewer than six fields", "weniger als sechs Felder");
    case Rejection::kMoreFields:
      return say(en, "more than six fields", "mehr als sechs Felder");
    case Rejection::kNoDok:
      return say(en, "no DOK", "kein DOK");
    case Rejection::kDokBlank:
      return say(en, "blank in the DOK", "Leerzeichen im DOK");
    case Rejection::kDokControl:
      return say(en, "control character in the DOK", "Steuerzeichen im DOK");
    case Rejection::kDokTooLong:
      return longer_than(en, "DOK", "DOK", v.limit);
    case Rejection::kOccasionTooLong:
      return longer_than(en, "occasion", "Anlass", v.limit);
    case Rejection::kNoCall:
      return say(en, "no call sign", "kein Rufzeichen");
    case Rejection::kCallBlank:
      return say(en, "blank in the call sign", "Leerzeichen im Rufzeichen");
    case Rejection::kCallControl:
      return say(en, "control character in the call sign", "Steuerzeichen im Rufzeichen");
    case Rejection::kCallTooLong:
      return longer_than(en, "call sign", "Rufzeichen", v.limit);
    case Rejection::kSecondDokTooLong:
      return longer_than(en, "second DOK", "zweiter DOK", v.limit);
    case Rejection::kBadFirstDay:
      return not_a_date(en, "first day", "erster Tag");
    case Rejection::kBadLastDay:
      return not_a_date(en, "last day", "letzter Tag");
  }
  // Reached only by a value outside the enumerators, as each of them returns above. Without a
  // default case, compilers can warn when a new reason has no text here.
  return "";
}

}  // namespace dok
