/*
 * Turns the text of an index key expression into terms, binds the terms to a table's fields, and
 * cuts key values out of raw records. One Lexer carries the read position through the parse
 * functions, and bind reduces each term to an offset and width, so building a value needs no
 * names. Parsing and binding both fill a local object and move it to the caller only on success,
 * so a failed call leaves the output as it was.
 */
#include "tables/key_expr.h"

#include <cctype>

#include "text/cp858.h"

namespace dok {
namespace {

// A cursor over the expression text; names and symbols are read case-blind.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool at_end() {
    skip_blanks();
    return pos_ == text_.size();
  }
  bool take(std::string_view symbol) {
    skip_blanks();
    // At the end of the text substr gives an empty view, which matches no symbol. Blanks skipped
    // before a mismatch stay skipped.
    if (text_.substr(pos_, symbol.size()) != symbol) return false;
    pos_ += symbol.size();
    return true;
  }
  // A name: a letter or underscore, then letters, digits and underscores; upper-cased.
  bool name(std::string* out) {
    skip_blanks();
    size_t start = pos_;
    // The character functions are undefined for negative values, hence unsigned char for bytes
    // above 0x7F.
    auto is_start = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
    auto is_part = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    if (pos_ == text_.size() || !is_start(static_cast<unsigned char>(text_[pos_]))) return false;
    while (pos_ < text_.size() && is_part(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    out->clear();
    for (size_t i = start; i < pos_; ++i) {
      out->push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text_[i]))));
    }
    return true;
  }
  size_t pos() const { return pos_; }
  void reset(size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool parse_term(Lexer& lex, KeyTerm* term) {
  std::string first;
  if (!lex.name(&first)) return false;
  size_t after_first = lex.pos();
  // "DOK->LKZ" gives alias DOK and field LKZ; "LKZ" alone gives an empty alias.
  if (lex.take("->")) {
    std::string second;
    if (!lex.name(&second)) return false;
    term->alias = first;
    term->field = second;
    return true;
  }
  lex.reset(after_first);
  term->alias.clear();
  term->field = first;
  return true;
}

// A trailing "+" fails, since a name must follow it.
bool parse_sum(Lexer& lex, std::vector<KeyTerm>* terms) {
  do {
    KeyTerm t;
    if (!parse_term(lex, &t)) return false;
    terms->push_back(std::move(t));
  } while (lex.take("+"));
  return true;
}

}  // namespace

bool parse_key_expr(std::string_view text, KeyExpr* out) {
  if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20) return false;
  KeyExpr expr;
  Lexer lex(text);
  // UPPER( ... ) is tried first; a field that happens to be called UPPER is still a field.
  size_t start = lex.pos();
  std::string word;
  // In "UPPER+LKZ" the "(" is missing, so the else branch rewinds and reads UPPER as a field.
  if (lex.name(&word) && word == "UPPER" && lex.take("(")) {
    expr.upper = true;
    if (!parse_sum(lex, &expr.terms) || !lex.take(")") || !lex.at_end()) return false;
  } else {
    lex.reset(start);
    if (!parse_sum(lex, &expr.terms) || !lex.at_end()) return false;
  }
  *out = std::move(expr);
  return true;
}

KeyBind KeyEvaluator::bind(const KeyExpr& expr, const FieldList& fields,
                           std::string_view table_alias, KeyEvaluator* out) {
  KeyEvaluator ev;
  ev.upper_ = expr.upper;
  for (const KeyTerm& term : expr.terms) {
    if (!term.alias.empty() && !table_alias.empty() && term.alias != table_alias) {
      return KeyBind::kWrongAlias;
    }
    const FieldDesc* found = nullptr;
    for (const FieldDesc& f : fields) {
      if (cp858::upper(f.name) == term.field) {
        found = &f;
        break;
      }
    }
    if (found == nullptr) return KeyBind::kUnknownField;
    if (found->type != 'C') return KeyBind::kNotCharacter;
    // Slices keep the order of the terms; a field named twice counts twice in the length.
    ev.slices_.push_back(Slice{found->offset, found->width});
    ev.length_ += found->width;
  }
  *out = std::move(ev);
  return KeyBind::kOk;
}

std::string KeyEvaluator::value(std::string_view record) const {
  std::string v;
  v.reserve(length_);
  for (const Slice& s : slices_) {
    size_t end = v.size() + s.width;
    // substr throws when the offset lies past the end, hence the test. With offset 5, width 4 and
    // a record of 7 bytes, 2 bytes are copied and 2 blanks follow.
    if (s.offset < record.size()) v.append(record.substr(s.offset, s.width));
    v.resize(end, ' ');
  }
  if (upper_) {
    const auto& upper = cp858::upper_table();
    for (char& c : v) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  }
  return v;
}

std::string KeyEvaluator::key(std::string_view record, size_t k) const {
  std::string v = value(record);
  v.resize(k, ' ');
  return v;
}

}  // namespace dok
