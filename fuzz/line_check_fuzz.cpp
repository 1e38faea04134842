// Any bytes as an input line: the check never fails, a sound line keeps every field within its
// limit, its DOK and call sign without blank or control character, a ";" in a field only where
// the line quotes, and the encoding sniffer decides the same whatever the blocks the bytes come
// in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/import_run.h"
#include "app/line_check.h"
#include "tables/dates.h"
#include "text/cp858.h"
#include "text/encoding.h"
#include "text/input_decode.h"

namespace {

bool clean(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return !s.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dok;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  EncodingSniffer whole, split;
  whole.feed(bytes);
  for (size_t i = 0; i < bytes.size(); i += 7) split.feed(bytes.substr(i, 7));
  if (whole.encoding() != split.encoding()) std::abort();

  // UTF-16 decodes the same whatever the blocks it comes in.
  for (const bool big : {false, true}) {
    Utf16Decoder one(big), cut(big);
    std::string a, b;
    one.feed(bytes, &a);
    one.finish(&a);
    for (size_t i = 0; i < bytes.size(); i += 5) cut.feed(bytes.substr(i, 5), &b);
    cut.finish(&b);
    if (a != b) std::abort();
  }
  // Every encoding gives a line of code page 858 or names the first thing it could not take,
  // where it stands; the text quotes it reports are quotes of the line.
  std::string line;
  for (const InputEncoding e :
       {InputEncoding::kWindows1252, InputEncoding::kUtf8, InputEncoding::kCodePage858}) {
    const DecodedLine d = decode_line(e, bytes, &line);
    if ((d.status == DecodedLine::Status::kOk) != (d.column == 0) || d.column > bytes.size())
      std::abort();
    for (const size_t at : d.text_quotes)
      if (at >= line.size() || line[at] != '"') std::abort();
  }
  const DecodedLine d = decode_line(InputEncoding::kUtf8, bytes, &line);
  if (!d.text_quotes.empty()) {
    // The field reader takes them as text: a line of them alone is no quoted field.
    LineFields a;
    DateSettings none;
    const Verdict v = check_line(line, LineLimits{}, none, false, &a, d.text_quotes);
    if (v.rejected() && rejection_text(v, true).empty()) std::abort();
  }
  DateSettings dates;
  dates.set_picture("dd.mm.yy");
  const LineLimits limits{
      .line = 256, .dok = 20, .occasion = 100, .call = 15, .second_dok = 10, .table_dok = 5};
  LineFields f;
  const Verdict v = check_line(line, limits, dates, bytes.size() % 2 == 0, &f);
  if (v.rejected()) {
    if (rejection_text(v, true).empty() || rejection_text(v, false).empty()) std::abort();
    return 0;
  }
  if (!v) return 0;  // skipped: empty, or a title row
  const std::string_view dok = trimmed_view(f.dok);
  const std::string_view call = trimmed_view(f.call);
  if (!clean(dok) || dok.size() > limits.table_dok || !clean(call) || call.size() > limits.call)
    std::abort();
  if (trimmed_view(f.occasion).size() > limits.occasion ||
      trimmed_view(f.second_dok).size() > limits.second_dok)
    std::abort();
  // A ";" is text only inside a quoted field: a line without quotes splits at every one.
  if (line.find('"') == std::string::npos)
    for (const std::string* field : {&f.dok, &f.occasion, &f.call, &f.second_dok})
      if (field->find(';') != std::string::npos) std::abort();
  return 0;
}
