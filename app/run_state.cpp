#include "app/run_state.h"

#include <algorithm>

#include "tables/workarea.h"

namespace dok {

StateValue::Kind StateValue::kind() const {
  if (kind_ != Kind::kLogical) return kind_;
  switch (scalar_.kind()) {
    case Value::Kind::kText:
      return Kind::kText;
    case Value::Kind::kNumber:
      return Kind::kNumber;
    case Value::Kind::kDate:
      return Kind::kDate;
    case Value::Kind::kLogical:
      break;
  }
  return Kind::kLogical;
}

std::string RunState::key(std::string_view name) {
  std::string k(name);
  for (char& c : k) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return k;
}

// The names the program itself uses are upper case already: those are looked up as they are,
// without a copy.
template <class Map>
auto RunState::find(Map& vars, std::string_view name) -> decltype(vars.begin()) {
  const bool upper =
      std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return upper ? vars.find(name) : vars.find(key(name));
}

void RunState::create(std::string_view name) {
  if (find(vars_, name) == vars_.end()) vars_.emplace(key(name), StateValue());
}

void RunState::set(std::string_view name, StateValue v) {
  auto it = find(vars_, name);
  if (it != vars_.end()) {
    it->second = std::move(v);
  } else {
    vars_.emplace(key(name), std::move(v));
  }
}

StateValue& RunState::var(std::string_view name) {
  auto it = find(vars_, name);
  if (it == vars_.end()) it = vars_.emplace(key(name), StateValue()).first;
  return it->second;
}

bool RunState::exists(std::string_view name) const {
  return find(vars_, name) != vars_.end();
}

const StateValue& RunState::get(std::string_view name) const {
  static const StateValue kFalse;
  auto it = find(vars_, name);
  return it == vars_.end() ? kFalse : it->second;
}

std::string RunState::restored_name(std::string_view stored) const {
  std::string k = key(stored);
  if (k.size() != 10 || vars_.count(k) != 0) return k;
  std::string best;
  for (const auto& [name, value] : vars_) {
    if (name.size() > 10 && name.compare(0, 10, k) == 0 && (best.empty() || name < best)) {
      best = name;
    }
  }
  return best.empty() ? k : best;
}

StateValue RunState::lookup(std::string_view name, WorkAreas& areas, FaultHandler& faults) const {
  for (;;) {
    WorkArea& wa = areas.current();
    if (wa.in_use() && wa.has_field(name)) return wa.get(name);
    auto it = find(vars_, name);
    if (it != vars_.end()) return it->second;
    Fault f = make_fault(runtime::kSubsystem, gen::kNoVariable, runtime::kSubNoVariable, "",
                         key(name), 0, true, false);
    if (faults.raise(f) != FaultAnswer::kRetry) return StateValue();
  }
}

LookupRef::LookupRef(const RunState& state, WorkAreas& areas, FaultHandler& faults, int area,
                     std::string_view name)
    : state_(state),
      areas_(areas),
      faults_(faults),
      area_(areas.area(area)),
      name_(name),
      field_(area_, name) {}

std::string_view LookupRef::text() {
  if (&areas_.current() == &area_ && field_.present()) return field_.text();
  held_ = state_.lookup(name_, areas_, faults_).as_text();
  return held_;
}

}  // namespace dok
