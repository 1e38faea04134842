// The run state: every program-wide variable of an import run, by name, in one object that
// start-up creates and hands to each step.
//
// A variable holds a small tagged value: logical, text, number, date (a day number), date with
// time, list (of values) or screen image. A variable that has been created but not assigned
// reads as the logical false. Names are compared in upper case (a to z), so a name restored
// in lower case from the colour settings file reaches the same variable.
//
// lookup() is how a procedure reads a name it does not know to be a variable: a field of the
// table in the selected work area comes first, then a variable; a name that is neither raises
// BASE 14/1003 "Variable does not exist" (retry only) and looks again on retry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/fault.h"
#include "tables/field_ref.h"
#include "tables/value.h"

namespace dok {

class StateValue {
 public:
  enum class Kind { kLogical, kText, kNumber, kDate, kDateTime, kList, kScreen };

  StateValue() = default;                         // the logical false
  StateValue(Value v) : scalar_(std::move(v)) {}  // NOLINT: a field value is a state value
  static StateValue logical(bool b) { return Value::logical(b); }
  static StateValue text(std::string s) { return Value::text(std::move(s)); }
  static StateValue number(double d) { return Value::number(d); }
  static StateValue date(int32_t day) { return Value::date(day); }
  static StateValue date_time(int32_t day, int32_t millis) {
    StateValue v = Value::date(day);
    v.kind_ = Kind::kDateTime;
    v.millis_ = millis;
    return v;
  }
  static StateValue list(std::vector<StateValue> items) {
    StateValue v;
    v.kind_ = Kind::kList;
    v.list_ = std::move(items);
    return v;
  }
  // A saved screen region; the console owns its layout, the run state only keeps it.
  static StateValue screen(std::shared_ptr<const void> image) {
    StateValue v;
    v.kind_ = Kind::kScreen;
    v.screen_ = std::move(image);
    return v;
  }

  // Makes this the text s, reusing the storage of a text held already: for a variable
  // assigned on every record.
  void set_text(std::string_view s) {
    kind_ = Kind::kLogical;
    millis_ = 0;
    list_.clear();
    screen_.reset();
    scalar_.set_text(s);
  }

  Kind kind() const;
  bool is_text() const { return kind() == Kind::kText; }
  // Accessors give the blank of their kind for a value of another kind.
  bool as_logical() const { return scalar_.as_logical() && kind() == Kind::kLogical; }
  const std::string& as_text() const { return scalar_.as_text(); }
  double as_number() const { return scalar_.as_number(); }
  int32_t as_date() const { return scalar_.as_date(); }
  int32_t millis() const { return millis_; }
  const std::vector<StateValue>& as_list() const { return list_; }
  const std::shared_ptr<const void>& as_screen() const { return screen_; }
  // The scalar part as a field value (lists and screens give the logical false).
  const Value& scalar() const { return scalar_; }

 private:
  Kind kind_ = Kind::kLogical;  // kLogical means "look at scalar_"
  Value scalar_;
  int32_t millis_ = 0;
  std::vector<StateValue> list_;
  std::shared_ptr<const void> screen_;
};

class RunState {
 public:
  // Creates the variable unassigned (false) unless it exists already.
  void create(std::string_view name);
  // Assigns, creating the variable when it does not exist.
  void set(std::string_view name, StateValue v);
  bool exists(std::string_view name) const;
  // The variable itself, created unassigned when it does not exist, for a step that reads or
  // assigns the same variables on every record: it finds them once instead of on every use.
  // Variables are never removed, so the reference holds as long as the run state.
  StateValue& var(std::string_view name);
  // The variable's value; the logical false for a name that is not a variable.
  const StateValue& get(std::string_view name) const;

  // Shorthands for the common kinds (blank of the kind when the variable holds another).
  const std::string& text(std::string_view name) const { return get(name).as_text(); }
  double number(std::string_view name) const { return get(name).as_number(); }
  bool logical(std::string_view name) const { return get(name).as_logical(); }
  void add(std::string_view name, double n) { set(name, StateValue::number(number(name) + n)); }

  // A field of the selected work area, else a variable, else the fault above.
  StateValue lookup(std::string_view name, WorkAreas& areas, FaultHandler& faults) const;

  // The variable a name read from a variable file stands for. Such files keep names to ten
  // characters, so a ten-character name that is no variable of its own reaches the variable whose
  // name begins with it (the first in alphabetical order when several do); otherwise the name
  // itself, which set() then creates.
  std::string restored_name(std::string_view stored) const;

  size_t size() const { return vars_.size(); }

 private:
  // Hashes a name given as a view, so a name already in upper case is found without a copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Vars = std::unordered_map<std::string, StateValue, NameHash, std::equal_to<>>;

  static std::string key(std::string_view name);
  // The variable of a name in any case, or end().
  template <class Map>
  static auto find(Map& vars, std::string_view name) -> decltype(vars.begin());
  Vars vars_;
};

// A name a pass reads on every record as RunState::lookup reads it, with the field found once:
// while the work area it was found in is the selected one and still holds that table, the field
// is read directly; otherwise the read is lookup() itself, with its variable and its fault.
class LookupRef {
 public:
  LookupRef(const RunState& state, WorkAreas& areas, FaultHandler& faults, int area,
            std::string_view name);

  // The value as text (the blank text for another kind), valid until the area's record changes
  // or moves, or the next read.
  std::string_view text();

 private:
  const RunState& state_;
  WorkAreas& areas_;
  FaultHandler& faults_;
  WorkArea& area_;
  std::string name_;
  FieldRef field_;
  std::string held_;
};

}  // namespace dok
