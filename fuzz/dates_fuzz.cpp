// Any bytes as a date text, under pictures and windows taken from the input: the result is the
// empty date or a real day, and writing it back and reading it again gives the same day.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/fault.h"
#include "tables/dates.h"
#include "tables/dbf_format.h"
#include "testing/scripted_fault_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dok;
  if (size < 3) return 0;
  static const char* const kPictures[] = {"mm/dd/yy", "dd.mm.yyyy", "DD.MM.YY", "yyyy-mm-dd",
                                          "dd.mm",    "y",          "",         "d.m.yyyyy x"};
  ScriptedFaultHandler faults({FaultAnswer::kDefault});
  DateSettings s;
  s.set_picture(kPictures[data[0] % 8]);
  (void)s.set_epoch(static_cast<int>(data[1]) * 40, faults);  // a refused one is its fault
  if (data[2] & 1) s.set_century(!s.century());
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

  const int32_t d = date_from_text(text, s);
  if (d != 0 && !is_valid_day(d)) std::abort();
  // Every written day reads back, but for year 0, which is written blank.
  if (civil_from_day(d).year != 0 && dbf::parse_date8(dbf::format_date8(d)) != d) std::abort();
  if (date_to_text(d, s).size() > 20) std::abort();
  const int32_t f = dbf::parse_date8(text.substr(0, 8));
  if (f != 0 && !is_valid_day(f)) std::abort();
  return 0;
}
