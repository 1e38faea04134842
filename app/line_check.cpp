#include "app/line_check.h"

#include "app/import_run.h"
#include "app/split_del.h"
#include "tables/dates.h"

namespace dok {
namespace {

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

// The date picture's own blank form (".  .") and an empty text stand for the empty date.
bool empty_date_text(std::string_view s) {
  return s.find_first_not_of(" .\t") == std::string_view::npos;
}

Verdict reject(Rejection r, size_t limit = 0) {
  return Verdict{r, limit};
}

// The reasons a code (a DOK, a call sign) is rejected for.
struct CodeReasons {
  Rejection empty, blank, control, too_long;
};
constexpr CodeReasons kDokReasons{Rejection::kNoDok, Rejection::kDokBlank, Rejection::kDokControl,
                                  Rejection::kDokTooLong};
constexpr CodeReasons kCallReasons{Rejection::kNoCall, Rejection::kCallBlank,
                                   Rejection::kCallControl, Rejection::kCallTooLong};

// A code as the merge takes it (trimmed) must hold something, no blank and no control
// character, and fit the staging's `width` as it stands in the line.
Verdict check_code(std::string_view field, size_t width, const CodeReasons& r) {
  const std::string_view code = trimmed_view(field);
  if (code.empty()) return reject(r.empty);
  if (code.find(' ') != std::string_view::npos) return reject(r.blank);
  if (has_control(code)) return reject(r.control);
  if (without_trailing_blanks(field).size() > width) return reject(r.too_long, width);
  return {};
}

}  // namespace

Verdict check_line(std::string_view line, const LineLimits& limits, const DateSettings& dates,
                   Announcement* out) {
  if (trimmed_view(line).empty()) return reject(Rejection::kEmpty);
  std::string_view rest = line;
  size_t semicolons = 0;
  for (const char c : line) semicolons += c == ';';
  if (semicolons < 5) return reject(Rejection::kFewerFields);
  std::string_view f[6];
  for (int i = 0; i < 5; ++i) f[i] = SPLIT_DEL(";", rest, rest);
  f[5] = rest;
  if (const size_t extra = f[5].find(';'); extra != std::string_view::npos) {
    if (f[5].find_first_not_of("; ", extra) != std::string_view::npos)
      return reject(Rejection::kMoreFields);
    f[5] = f[5].substr(0, extra);
  }

  if (Verdict v = check_code(f[0], limits.dok, kDokReasons)) {
    if (trimmed_view(f[0]).size() > limits.table_dok)
      return reject(Rejection::kDokTooLong, limits.table_dok);
  } else {
    return v;
  }
  if (without_trailing_blanks(f[1]).size() > limits.occasion)
    return reject(Rejection::kOccasionTooLong, limits.occasion);
  if (Verdict v = check_code(f[2], limits.call, kCallReasons); !v) return v;
  if (without_trailing_blanks(f[5]).size() > limits.second_dok)
    return reject(Rejection::kSecondDokTooLong, limits.second_dok);

  int32_t days[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string_view text = trimmed_view(f[3 + i]);
    if (empty_date_text(text)) continue;
    days[i] = date_from_text(text, dates);
    if (days[i] == 0) return reject(i == 0 ? Rejection::kBadFirstDay : Rejection::kBadLastDay);
  }
  out->dok.assign(f[0]);
  out->occasion.assign(f[1]);
  out->call.assign(f[2]);
  out->first_day = days[0];
  out->last_day = days[1];
  out->second_dok.assign(without_trailing_blanks(f[5]));  // the line's padding is no part of it
  return {};
}

namespace {

// Each reason as the log gives it; a reason with a limit ends in "longer than" and the limit
// follows ("... 5 characters").
struct ReasonText {
  Rejection reason;
  const char* en;
  const char* de;
};
constexpr ReasonText kReasons[] = {
    {Rejection::kLineTooLong, "line longer than", "Zeile laenger als"},
    {Rejection::kNotUtf8, "not valid UTF-8", "kein gueltiges UTF-8"},
    {Rejection::kNotInCodePage, "a character the DOK table cannot hold",
     "ein Zeichen, das die DOK-Tabelle nicht aufnehmen kann"},
    {Rejection::kEmpty, "empty line", "leere Zeile"},
    {Rejection::kFewerFields, "fewer than six fields", "weniger als sechs Felder"},
    {Rejection::kMoreFields, "more than six fields", "mehr als sechs Felder"},
    {Rejection::kNoDok, "no DOK", "kein DOK"},
    {Rejection::kDokBlank, "blank in the DOK", "Leerzeichen im DOK"},
    {Rejection::kDokControl, "control character in the DOK", "Steuerzeichen im DOK"},
    {Rejection::kDokTooLong, "DOK longer than", "DOK laenger als"},
    {Rejection::kOccasionTooLong, "occasion longer than", "Anlass laenger als"},
    {Rejection::kNoCall, "no call sign", "kein Rufzeichen"},
    {Rejection::kCallBlank, "blank in the call sign", "Leerzeichen im Rufzeichen"},
    {Rejection::kCallControl, "control character in the call sign", "Steuerzeichen im Rufzeichen"},
    {Rejection::kCallTooLong, "call sign longer than", "Rufzeichen laenger als"},
    {Rejection::kSecondDokTooLong, "second DOK longer than", "zweiter DOK laenger als"},
    {Rejection::kBadFirstDay, "first day is not a date", "erster Tag ist kein Datum"},
    {Rejection::kBadLastDay, "last day is not a date", "letzter Tag ist kein Datum"},
};

}  // namespace

std::string rejection_text(const Verdict& v, bool en) {
  for (const ReasonText& r : kReasons) {
    if (r.reason != v.reason) continue;
    std::string text = en ? r.en : r.de;
    if (text.ends_with(en ? " than" : " als"))
      text += " " + std::to_string(v.limit) + (en ? " characters" : " Zeichen");
    return text;
  }
  return "";
}

}  // namespace dok
