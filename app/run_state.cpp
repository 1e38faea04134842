#include "app/run_state.h"

#include <utility>

#include "settings/colour_file.h"
#include "tables/workarea.h"
#include "text/cp858.h"

namespace dok {
namespace {

// A setting the colour file may set: its name, and the member that takes a text (a colour) or
// a logical (a switch).
struct SettableName {
  const char* name;
  std::string RunSettings::*text;
  bool RunSettings::*logical;
};

constexpr SettableName kSettable[] = {
    {"FARBE_STD", &RunSettings::colour_std, nullptr},
    {"FARBE_ERR", &RunSettings::colour_error, nullptr},
    {"FARBE_MELD", &RunSettings::colour_message, nullptr},
    {"FARBE_HELP", &RunSettings::colour_help, nullptr},
    {"B_DEBUG", nullptr, &RunSettings::trace},
    {"BLANGENGLISH", nullptr, &RunSettings::english},
};

// The setting a stored name stands for: its own name in any case, or, for a name of ten
// characters (what the file keeps), the one whose name begins with it.
const SettableName* settable(std::string_view stored) {
  const std::string name = cp858::upper(stored);
  for (const SettableName& s : kSettable)
    if (name == s.name) return &s;
  if (name.size() != 10) return nullptr;
  for (const SettableName& s : kSettable)
    if (std::string_view(s.name).starts_with(name)) return &s;
  return nullptr;
}

}  // namespace

bool apply_colour_file_value(const MemValue& value, RunSettings* settings) {
  const SettableName* s = settable(value.name);
  if (s == nullptr) return false;
  if (s->text != nullptr && value.type == 'C') {
    settings->*(s->text) = value.text;
    return true;
  }
  if (s->logical != nullptr && value.type == 'L') {
    settings->*(s->logical) = value.logical;
    return true;
  }
  return false;
}

Value lookup_field(WorkAreas& areas, FaultHandler& faults, std::string_view name) {
  return lookup_field(areas.current(), faults, name);
}

Value lookup_field(WorkArea& wa, FaultHandler& faults, std::string_view name) {
  for (;;) {
    if (wa.in_use() && wa.has_field(name)) return wa.get(name);
    Fault f = make_fault(runtime::kSubsystem, gen::kNoVariable, runtime::kSubNoVariable, "",
                         cp858::upper(name), 0, true, false);
    if (faults.raise(f) != FaultAnswer::kRetry) return Value();
  }
}

LookupRef::LookupRef(WorkArea& area, FaultHandler& faults, std::string_view name)
    : area_(area), faults_(faults), name_(name), field_(area_, name) {}

std::string_view LookupRef::text() {
  if (field_.present()) return field_.text();
  held_ = lookup_field(area_, faults_, name_).as_text();
  return held_;
}

}  // namespace dok
