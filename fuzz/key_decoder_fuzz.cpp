// Arbitrary terminal input: every byte pair is (byte, milliseconds since the previous byte).
// Whatever comes in, only key codes of ours come out, and a lone Esc never swallows input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"

namespace {

bool known_code(const dok::KeyEvent& e) {
  const int c = e.code;
  if (c == dok::key::kMouseClick) return e.row >= 0 && e.col >= 0;
  if (e.row != -1 || e.col != -1) return false;
  if (c >= dok::key::kForeignBase) return c <= dok::key::kForeignBase + 0x10FFFF;
  if (c >= 1 && c <= 255) return c != 0x7F;
  return c == dok::key::kShiftTab || (c >= -9 && c <= -1) || c == dok::key::kF11 ||
         c == dok::key::kF12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dok::KeyDecoder utf8;
  std::array<char32_t, 128> high{};
  for (size_t i = 0; i < high.size(); i += 3) high[i] = static_cast<char32_t>(0xA0 + i);
  dok::KeyDecoder single(high);
  std::vector<dok::KeyEvent> out;
  int64_t now = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    now += data[i + 1] % 40;
    utf8.flush(now, &out);
    single.flush(now, &out);
    utf8.feed(data[i], now, &out);
    single.feed(data[i], now, &out);
  }
  now += dok::KeyDecoder::kEscTimeoutMs;
  utf8.flush(now, &out);
  single.flush(now, &out);
  if (utf8.pending() || single.pending()) std::abort();  // the timeout settles everything
  for (const dok::KeyEvent& e : out)
    if (!known_code(e)) std::abort();
  return 0;
}
