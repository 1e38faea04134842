/*
 * Checks the decoding of bytes into keys with made-up arrival times instead of a real clock, so
 * the Esc timeout is tested without waiting. decode() feeds a whole byte string at time 0 and then
 * flushes, which suits the table of sequences. The tests of timing and of click cells drive a
 * decoder step by step, to see its state between calls or the full events.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include "console/keys.h"

namespace dok {
namespace {

std::vector<int> codes(const std::vector<KeyEvent>& events) {
  std::vector<int> out;
  for (const KeyEvent& e : events) out.push_back(e.code);
  return out;
}

// Feeds all bytes at time 0, then lets the Esc timeout pass.
std::vector<int> decode(const std::string& bytes, KeyDecoder d = KeyDecoder()) {
  std::vector<KeyEvent> out;
  d.feed(bytes, 0, &out);
  // The deadline itself counts as passed, so a lone Esc becomes a key here.
  d.flush(KeyDecoder::kEscTimeoutMs, &out);
  return codes(out);
}

TEST(KeyDecoder, SequencesAndBytesBecomeKeyCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  };
  // Some cases in detail: \xff and the lone \x80 are no lead bytes and vanish, while '(' breaks
  // the character \xc3 began and is then read as itself. The 100 digits are given up at the 33rd
  // byte, and the rest up to ~ is skipped, leaving q. The mouse reports are a release, the wheel
  // (64) and motion (32).
  const Case cases[] = {
      {"Enter", "\r", {13}},
      {"Tab", "\t", {9}},
      {"Ctrl+letters", "\x01\x03\x1a", {1, 3, 26}},
      {"Backspace as DEL and BS", "\x7f\x08", {8, 8}},
      {"NUL dropped", std::string(1, '\0'), {}},
      {"printable", "a;Z", {'a', ';', 'Z'}},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {5, 24, 4, 19}},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {5, 24, 4, 19}},
      {"Home End",
       "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {1, 6, 1, 6, 1, 6, 1, 6}},
      {"paging", "\x1b[5~\x1b[6~", {18, 3}},
      {"Ctrl paging", "\x1b[5;5~\x1b[6;5~", {31, 30}},
      {"Ctrl Home End", "\x1b[1;5H\x1b[1;5F", {29, 23}},
      {"Ctrl Left Right", "\x1b[1;5D\x1b[1;5C", {26, 2}},
      {"Shift and Alt give the plain key", "\x1b[1;2A\x1b[1;3B\x1b[1;5A", {5, 24, 5}},
      {"Insert Delete", "\x1b[2~\x1b[3~", {22, 7}},
      {"Shift+Tab", "\x1b[Z", {271}},
      {"F1..F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {28, -1, -2, -3}},
      {"F1..F12 CSI",
       "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {28, -4, -5, -9, -40, -41}},
      {"F keys Linux console", "\x1b[[A\x1b[[E", {28, -4}},
      {"modified F1", "\x1b[1;2P", {28}},
      {"UTF-8 umlauts", "\xc3\xa4\xc3\x84\xc3\x9f", {132, 142, 225}},
      {"euro and box character", "\xe2\x82\xac\xe2\x94\x9c", {0xD5, 195}},
      {"character the code page lacks", "\xc5\x82", {key::foreign(0x142)}},
      {"four-byte character", "\xf0\x9f\x98\x80", {key::foreign(0x1F600)}},
      {"invalid UTF-8 dropped", "\xff\xc3(\x80x", {'(', 'x'}},
      {"overlong form dropped", "\xc0\xaf\xe0\x80\xafy", {'y'}},
      {"C1 control in text dropped", "\xc2\x9b", {}},
      {"unknown CSI dropped", "\x1b[99~\x1b[?1;2c\x1b[I\x1b[200~a", {'a'}},
      {"unknown SS3 dropped", "\x1bOxb", {'b'}},
      {"Alt+character dropped", "\x1bxc", {'c'}},
      // A loaded machine can deliver Esc and the next key in one read: that is Alt+key, not Esc.
      {"Esc and Enter read together", "\x1b\r", {}},
      {"sequence broken by a control", "\x1b[1\r", {13}},
      {"lone Esc after the timeout", "\x1b", {27}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"Esc then a sequence", "\x1b\x1b[A", {27, 5}},
      {"endless parameters dropped", "\x1b[" + std::string(100, '1') + "~q", {'q'}},
      {"mouse when not clicked", "\x1b[<0;5;3m\x1b[<64;1;1M\x1b[<32;2;2M", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, EscWaitsForTheTimeoutBeforeItIsAKey) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed('\x1b', 1000, &out);
  // One millisecond before the deadline nothing may come out.
  d.flush(1000 + KeyDecoder::kEscTimeoutMs - 1, &out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.deadline(), 1000 + KeyDecoder::kEscTimeoutMs);
  // The deadline stays tied to the first byte: 1010 and 1011 are both before 1025, and the
  // sequence is complete before any further flush.
  d.feed('[', 1010, &out);
  d.feed('B', 1011, &out);  // the rest of the sequence in time: one Down, no Esc
  EXPECT_EQ(codes(out), std::vector<int>{key::kDown});
  EXPECT_FALSE(d.pending());
  d.feed('\x1b', 2000, &out);
  d.flush(2000 + KeyDecoder::kEscTimeoutMs, &out);
  EXPECT_EQ(codes(out), (std::vector<int>{key::kDown, key::kEsc}));
  d.feed('\x1b', 3000, &out);
  d.feed('[', 3001, &out);
  d.flush(4000, &out);  // an incomplete sequence is dropped, not shown as Esc and '['
  EXPECT_EQ(out.size(), 2u);
}

TEST(KeyDecoder, ClicksReportTheirCell) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b[<0;28;14M", 0, &out);
  // In this form 32 is added to the button and 33 to the zero-based column and row: 32, 73, 35 is
  // button 0, column 40, row 2.
  d.feed(std::string("\x1b[M") + char(32) + char(33 + 40) + char(33 + 2), 0, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].code, key::kMouseClick);
  EXPECT_EQ(out[0].row, 13);
  EXPECT_EQ(out[0].col, 27);
  EXPECT_EQ(out[1].row, 2);
  EXPECT_EQ(out[1].col, 40);
}

TEST(KeyDecoder, SingleByteCharsetsMapThroughTheirTable) {
  // All entries start at 0, meaning unknown, so \xA5 comes through as 0xA5 just as \xC3 comes
  // through as 195. The two set here go on to the code page: ä to 132, ¤ to 0xCF.
  std::array<char32_t, 128> latin1{};
  latin1[0xE4 - 0x80] = U'ä';
  latin1[0xA4 - 0x80] = U'¤';
  // 0xC3 is unknown to this table: passed on as its own code, as a byte-wise UTF-8 terminal's
  // first byte.
  EXPECT_EQ(decode("\xe4\xa4\xc3\xa5", KeyDecoder(latin1)),
            (std::vector<int>{132, 0xCF, 195, 0xA5}));
}

}  // namespace
}  // namespace dok
