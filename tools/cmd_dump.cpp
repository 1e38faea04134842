// doktool dump TABLE: the table as CSV in UTF-8 on standard output, for people and for tests.
//
//   RECNO,DELETED,<field names>       one row per record in record order
//   character  without trailing blanks     date     YYYY-MM-DD, or empty
//   logical    T or F                      number   as stored, without blanks
//   memo       the text, each CR as LF     deleted  T or F
// Texts are converted from code page 858; fields are quoted as RFC 4180 asks (when they hold a
// comma, a quote or a line break; quotes doubled). Rows end in LF.
// Exit 0, or 1 with a message on standard error when the table is missing or damaged.
#include <cstdio>
#include <string>
#include <vector>

#include "base/fault.h"
#include "fs/native_file_system.h"
#include "tables/dbf.h"
#include "tables/table_env.h"
#include "text/cp858.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

// Keeps the first fault and gives up on every one.
class FirstFault : public FaultHandler {
 public:
  FaultAnswer raise(const Fault& f) override {
    if (!seen) first = f;
    seen = true;
    return FaultAnswer::kDefault;
  }
  bool seen = false;
  Fault first;
};

std::string csv_field(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string trim(const std::string& s, bool left) {
  size_t e = s.find_last_not_of(' ');
  if (e == std::string::npos) return {};
  size_t b = left ? s.find_first_not_of(' ') : 0;
  return s.substr(b, e - b + 1);
}

std::string cell(DbfTable& t, size_t i) {
  const FieldDesc& f = t.fields()[i];
  switch (f.type) {
    case 'C':
      return cp858::to_utf8(trim(std::string(t.raw(i)), false));
    case 'N':
    case 'F':
      return trim(std::string(t.raw(i)), true);
    case 'D': {
      int32_t d = t.get(i).as_date();
      if (d == 0) return {};
      CivilDate c = civil_from_day(d);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
      return buf;
    }
    case 'L':
      return t.get(i).as_logical() ? "T" : "F";
    case 'M': {
      std::string text = t.get(i).as_text();
      for (char& c : text)
        if (c == '\r') c = '\n';
      return cp858::to_utf8(text);
    }
    default:
      return cp858::to_utf8(std::string(t.raw(i)));
  }
}

int dump(const std::vector<std::string>& args) {
  auto fs = make_native_file_system(".");
  FirstFault faults;
  TableEnv env{*fs, faults, local_today};
  auto report = [&] {
    std::string msg = fault_message(faults.first);
    std::string os = fault_os_text(faults.first);
    std::fprintf(stderr, "doktool dump: %s%s%s\n", msg.c_str(), os.empty() ? "" : " ", os.c_str());
    return 1;
  };
  auto t = DbfTable::open(env, args[0], {.read_only = true});
  if (!t) return report();

  std::string out = "RECNO,DELETED";
  for (const FieldDesc& f : t->fields()) out += "," + csv_field(cp858::to_utf8(f.name));
  out += "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  for (uint32_t n = 1; n <= t->record_count(); ++n) {
    t->go_to(n);
    out = std::to_string(n) + (t->deleted() ? ",T" : ",F");
    for (size_t i = 0; i < t->fields().size(); ++i) out += "," + csv_field(cell(*t, i));
    out += "\n";
    if (faults.seen) return report();
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const CommandRegistration kDump(
    "dump",
    {"dump TABLE", "write TABLE as CSV in UTF-8 to standard output",
     "Writes the table TABLE (.dbf added when missing) with its memos to standard\n"
     "output as CSV in UTF-8: a header row RECNO,DELETED and the field names, then\n"
     "one row per record. Dates are YYYY-MM-DD, logicals T or F, memo lines end in\n"
     "LF. The table is only read.\n"
     "\n"
     "Exit 0, or 1 with the reason on standard error when the table is missing or\n"
     "damaged, 2 on wrong arguments.\n"},
    1, dump);

}  // namespace
}  // namespace dok::tool
