// A field value: what a table field reads as and what is assigned to one.
//
// Four kinds, one per field kind of a table (memo fields read and take texts):
//   logical  true/false                  L fields
//   text     bytes in code page 858       C and M fields
//   number   a double                     N fields (and F)
//   date     a Julian Day Number, 0 empty D fields
// Every kind has a blank value (false, "", 0, the empty date); the end position of a table reads
// as the blank value of each field. The run state keeps its own variables of more kinds and
// builds on this type for the ones a table can hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace dok {

class Value {
 public:
  enum class Kind { kLogical, kText, kNumber, kDate };

  Value() = default;  // the logical false, which is what an unassigned variable reads as

  static Value logical(bool b) {
    Value v;
    v.kind_ = Kind::kLogical;
    v.logical_ = b;
    return v;
  }
  static Value text(std::string s) {
    Value v;
    v.kind_ = Kind::kText;
    v.text_ = std::move(s);
    return v;
  }
  static Value number(double d) {
    Value v;
    v.kind_ = Kind::kNumber;
    v.number_ = d;
    return v;
  }
  // A date as a day number; 0 is the empty date.
  static Value date(int32_t day_number) {
    Value v;
    v.kind_ = Kind::kDate;
    v.date_ = day_number;
    return v;
  }
  // The blank value of a kind: false, "", 0, the empty date.
  static Value blank(Kind k) {
    switch (k) {
      case Kind::kText:
        return text({});
      case Kind::kNumber:
        return number(0);
      case Kind::kDate:
        return date(0);
      case Kind::kLogical:
        break;
    }
    return logical(false);
  }

  // Makes this the text s, reusing the storage of a text held already: for a value assigned
  // on every record.
  void set_text(std::string_view s) {
    kind_ = Kind::kText;
    logical_ = false;
    number_ = 0;
    date_ = 0;
    text_.assign(s);
  }

  Kind kind() const { return kind_; }
  bool is_logical() const { return kind_ == Kind::kLogical; }
  bool is_text() const { return kind_ == Kind::kText; }
  bool is_number() const { return kind_ == Kind::kNumber; }
  bool is_date() const { return kind_ == Kind::kDate; }

  // Accessors return the blank of their kind when the value is of another kind.
  bool as_logical() const { return kind_ == Kind::kLogical && logical_; }
  const std::string& as_text() const {
    static const std::string kEmpty;
    return kind_ == Kind::kText ? text_ : kEmpty;
  }
  double as_number() const { return kind_ == Kind::kNumber ? number_ : 0; }
  int32_t as_date() const { return kind_ == Kind::kDate ? date_ : 0; }

  friend bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case Kind::kLogical:
        return a.logical_ == b.logical_;
      case Kind::kText:
        return a.text_ == b.text_;
      case Kind::kNumber:
        return a.number_ == b.number_;
      case Kind::kDate:
        return a.date_ == b.date_;
    }
    return false;
  }

 private:
  Kind kind_ = Kind::kLogical;
  bool logical_ = false;
  std::string text_;
  double number_ = 0;
  int32_t date_ = 0;
};

}  // namespace dok
