// Any bytes as an input line: the check never fails, a sound line keeps every field within its
// limit, its DOK and call sign without blank or control character, and the encoding sniffer
// decides the same whatever the blocks the bytes come in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/import_run.h"
#include "app/line_check.h"
#include "tables/dates.h"
#include "text/cp858.h"
#include "text/encoding.h"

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

  std::string line;
  cp858::decode_utf8_whole(bytes, &line);
  DateSettings dates;
  dates.set_picture("dd.mm.yy");
  const LineLimits limits{
      .line = 256, .dok = 20, .occasion = 100, .call = 15, .second_dok = 10, .table_dok = 5};
  Announcement f;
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
  for (const std::string* field : {&f.dok, &f.occasion, &f.call, &f.second_dok})
    if (field->find(';') != std::string::npos) std::abort();
  return 0;
}
