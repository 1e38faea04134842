// Index key expressions. Our indexes only ever carry expressions of the form the DOK index uses,
// "UPPER(DOK->LKZ+DOK->DOK)": character fields, optionally qualified by the table's alias, joined
// with "+", optionally wrapped in UPPER(). This small evaluator parses that form (which is also
// the validity test for an index header we open) and computes the value from a raw record image.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tables/field.h"

namespace dok {

struct KeyTerm {
  std::string alias;  // upper case; empty when the field is not qualified
  std::string field;  // upper case
};

struct KeyExpr {
  bool upper = false;
  std::vector<KeyTerm> terms;  // at least one
};

// Parses text as  [UPPER(] [ALIAS->]FIELD { + [ALIAS->]FIELD } [)] . Names are case-blind and
// blanks may stand between tokens. False (out untouched) for anything else, the empty text and
// a text starting with a byte below 0x20 included.
[[nodiscard]] bool parse_key_expr(std::string_view text, KeyExpr* out);

enum class KeyBind {
  kOk,
  kUnknownField,  // a field the table does not have
  kNotCharacter,  // a field that is not of type C
  kWrongAlias,    // qualified by another alias than the table's
};

// An expression bound to the fields of one table.
class KeyEvaluator {
 public:
  // Binds expr to fields. table_alias is the alias the table is open under (upper case); an
  // empty table_alias accepts any qualifier (for tools that open a table under another name).
  static KeyBind bind(const KeyExpr& expr, const FieldList& fields, std::string_view table_alias,
                      KeyEvaluator* out);

  // Length of the expression's value: the sum of the field widths.
  size_t value_length() const { return length_; }
  // The value on a record image (deletion flag first): the fields at full width joined, upper
  // cased by code page 858 when the expression says so. Bytes missing from a short image read as
  // blanks.
  std::string value(std::string_view record) const;
  // The key of an index with key length k: the value cut or blank-filled to k bytes.
  std::string key(std::string_view record, size_t k) const;

 private:
  struct Slice {
    size_t offset;
    size_t width;
  };
  std::vector<Slice> slices_;
  size_t length_ = 0;
  bool upper_ = false;
};

}  // namespace dok
