// Arbitrary colour strings (they come from the colour settings file): applying one never fails,
// and the reported setting, applied to fresh start values, reports itself again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/colour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  dok::ColourSetting setting;
  setting.apply(text);
  const std::string reported = setting.report();
  dok::ColourSetting again;
  again.apply(reported);
  if (again.report() != reported) std::abort();
  if (setting.slot_count() < 5) std::abort();
  return 0;
}
