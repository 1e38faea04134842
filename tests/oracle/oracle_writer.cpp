// Writes a table with memos through our driver for the independent readers to check: every
// field kind, memos of one and of several blocks (one replaced, leaving a dead block), code
// page 858 bytes, a deleted record, an appended blank record and a wide character field.
#include <cstdio>
#include <string>

#include "base/fault.h"
#include "fs/file_system.h"
#include "tables/dates.h"
#include "tables/dbf.h"
#include "tables/table_env.h"

namespace {

class Fail : public dok::FaultHandler {
 public:
  dok::FaultAnswer raise(const dok::Fault& f) override {
    std::fprintf(stderr, "oracle_writer: %s\n", dok::fault_message(f).c_str());
    failed = true;
    return dok::FaultAnswer::kDefault;
  }
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: oracle_writer DIR\n");
    return 2;
  }
  using dok::Value;
  auto fs = dok::make_posix_file_system(argv[1]);
  Fail faults;
  dok::TableEnv env{*fs, faults, [] { return dok::CivilDate{2021, 8, 7}; }};
  dok::FieldList fields = {{"NAME", 'C', 12, 0, 0}, {"AMOUNT", 'N', 9, 2, 0},
                           {"COUNT", 'N', 4, 0, 0}, {"DAY", 'D', 0, 0, 0},
                           {"OK", 'L', 0, 0, 0},    {"NOTE", 'M', 0, 0, 0},
                           {"WIDE", 'C', 300, 0, 0}};
  for (auto& f : fields) dok::dbf::normalise_field(&f);
  auto t = dok::DbfTable::create(env, "ours.dbf", fields);
  if (!t) return 1;
  struct Row {
    const char* name;
    double amount, count;
    int32_t day;
    bool ok;
    std::string note, wide;
    bool deleted;
  } rows[] = {
      {"Aalen", 12.5, 7, dok::day_number(2020, 3, 1), true, "first line\rsecond line",
       std::string(300, 'w'), false},
      {"M\x81nchen", -3.25, -12, dok::day_number(1999, 12, 31), false, std::string(511, 'x'),
       "short", false},
      {"deleted", 1, 1, dok::day_number(2000, 2, 29), true, std::string(512, 'y'), "", true},
      {"G\x94ttingen", 1234.56, 9999, dok::day_number(2024, 1, 1), true,
       std::string(1500, 'z') + "\rend", std::string(10, '\xE1'), false},
  };
  for (const Row& r : rows) {
    if (!t->append_blank()) return 1;
    t->put(0, Value::text(r.name));
    t->put(1, Value::number(r.amount));
    t->put(2, Value::number(r.count));
    t->put(3, Value::date(r.day));
    t->put(4, Value::logical(r.ok));
    t->put(5, Value::text("replaced later"));
    t->put(5, Value::text(r.note));
    t->put(6, Value::text(r.wide));
    if (r.deleted) t->del();
  }
  if (!t->append_blank()) return 1;  // left blank
  if (!t->close() || faults.failed) return 1;
  return 0;
}
