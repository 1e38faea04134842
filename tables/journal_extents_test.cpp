#include "tables/journal_extents.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace dok {
namespace {

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

// The runs of `want` in [begin, end) of a mask, as ranges in order.
Ranges runs(const std::vector<bool>& mask, uint64_t begin, uint64_t end, bool want) {
  Ranges out;
  for (uint64_t i = begin; i < end; ++i) {
    const bool set = i < mask.size() && mask[i];
    if (set != want) continue;
    if (!out.empty() && out.back().second == i)
      out.back().second = i + 1;
    else
      out.emplace_back(i, i + 1);
  }
  return out;
}

// --- ByteRanges ---

// The set after each case's adds is the mask of the bytes added: its ranges are the mask's runs
// (so ranges that overlap or touch are one), and covers() and missing() answer as the mask for
// every window around them.
TEST(ByteRanges, AnswersAsTheMaskOfTheBytesAdded) {
  struct Case {
    const char* name;
    Ranges adds;
    Ranges ranges;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"one", {{2, 5}}, {{2, 5}}},
      {"empty and reversed ranges add nothing", {{3, 3}, {6, 2}}, {}},
      {"touching after joins", {{0, 4}, {4, 8}}, {{0, 8}}},
      {"touching before joins", {{4, 8}, {0, 4}}, {{0, 8}}},
      {"a gap of one byte stays", {{0, 2}, {3, 5}}, {{0, 2}, {3, 5}}},
      {"overlapping the start of one", {{5, 9}, {0, 6}}, {{0, 9}}},
      {"overlapping the end of one", {{0, 6}, {5, 9}}, {{0, 9}}},
      {"inside one", {{0, 9}, {3, 4}}, {{0, 9}}},
      {"over several", {{2, 3}, {5, 6}, {8, 9}, {1, 10}}, {{1, 10}}},
      {"filling the gap between two", {{0, 2}, {4, 6}, {2, 4}}, {{0, 6}}},
      {"reaching into the second of three", {{0, 2}, {4, 6}, {8, 10}, {1, 5}}, {{0, 6}, {8, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteRanges set;
    std::vector<bool> mask(16, false);
    for (const auto& [b, e] : c.adds) {
      set.add(b, e);
      for (uint64_t i = b; i < e; ++i) mask[i] = true;
    }
    Ranges got;
    set.for_each([&](uint64_t b, uint64_t e) { got.emplace_back(b, e); });
    EXPECT_EQ(got, c.ranges);
    EXPECT_EQ(got, runs(mask, 0, mask.size(), true));
    for (uint64_t b = 0; b <= 12; ++b) {
      for (uint64_t e = b; e <= 12; ++e) {
        EXPECT_EQ(set.missing(b, e), runs(mask, b, e, false)) << "[" << b << ", " << e << ")";
        EXPECT_EQ(set.covers(b, e), runs(mask, b, e, false).empty())
            << "[" << b << ", " << e << ")";
      }
    }
  }
}

// --- ExtentMap ---

// A file's bytes written over it, plainly: every byte put, and whether one is held.
struct Model {
  std::string image;
  std::vector<bool> held;

  void put(uint64_t offset, const std::string& bytes) {
    if (bytes.empty()) return;
    const size_t end = static_cast<size_t>(offset) + bytes.size();
    if (image.size() < end) {
      image.resize(end, '\0');
      held.resize(end, false);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      image[static_cast<size_t>(offset) + i] = bytes[i];
      held[static_cast<size_t>(offset) + i] = true;
    }
  }
  void cut_to(uint64_t length) {
    if (length >= image.size()) return;
    image.resize(static_cast<size_t>(length));
    held.resize(static_cast<size_t>(length));
  }
  // [offset, offset + n) of a buffer of `fill` with the held bytes laid over it.
  std::string read_over(uint64_t offset, size_t n, char fill) const {
    std::string out(n, fill);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t at = offset + i;
      if (at < held.size() && held[static_cast<size_t>(at)])
        out[i] = image[static_cast<size_t>(at)];
    }
    return out;
  }
};

std::string read_over(const ExtentMap& map, uint64_t offset, size_t n, char fill) {
  std::string out(n, fill);
  map.read_over(offset, out.data(), n);
  return out;
}

// The extents are the model's held runs, none empty, none overlapping or touching another, with
// the model's bytes; from the highest down they are the same, reversed; the count is the
// model's; read over a zero buffer, the map gives the model's bytes.
void expect_as_model(const ExtentMap& map, const Model& model) {
  Ranges extents;
  uint64_t held = 0;
  for (const auto& [offset, bytes] : map) {
    ASSERT_FALSE(bytes.empty()) << "an empty extent at " << offset;
    if (!extents.empty()) {
      ASSERT_GT(offset, extents.back().second) << "extents overlap or touch at " << offset;
    }
    extents.emplace_back(offset, offset + bytes.size());
    held += bytes.size();
    ASSERT_LE(offset + bytes.size(), model.image.size());
    EXPECT_EQ(bytes, model.image.substr(static_cast<size_t>(offset), bytes.size()))
        << "the bytes at " << offset;
  }
  EXPECT_EQ(extents, runs(model.held, 0, model.held.size(), true));
  Ranges down;
  for (auto it = map.rbegin(); it != map.rend(); ++it)
    down.emplace_back(it->first, it->first + it->second.size());
  EXPECT_EQ(Ranges(down.rbegin(), down.rend()), extents);
  EXPECT_EQ(map.held(), held);
  EXPECT_EQ(map.empty(), held == 0);
  const size_t window = model.image.size() + 4;
  EXPECT_EQ(read_over(map, 0, window, '\0'), model.read_over(0, window, '\0'));
}

struct Step {
  bool cut;
  uint64_t offset;  // of a put; a cut's length
  std::string bytes;
};
Step put(uint64_t offset, std::string bytes) {
  return {false, offset, std::move(bytes)};
}
Step cut(uint64_t length) {
  return {true, length, ""};
}

void apply(const Step& s, ExtentMap* map, Model* model) {
  if (s.cut) {
    map->cut_to(s.offset);
    model->cut_to(s.offset);
  } else {
    map->put(s.offset, s.bytes.data(), s.bytes.size());
    model->put(s.offset, s.bytes);
  }
}

// Each case's puts and cuts give the extents it names, and after every step the map is the
// model; every window of it read over a buffer of dots shows the held bytes and leaves the
// dots elsewhere.
TEST(ExtentMap, PutsAndCutsAsTheModel) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<uint64_t, std::string>> extents;
  };
  const std::vector<Case> cases = {
      {"one put", {put(3, "abc")}, {{3, "abc"}}},
      {"a put of nothing", {put(5, "")}, {}},
      {"a put of nothing beside one", {put(0, "ab"), put(2, "")}, {{0, "ab"}}},
      {"touching after joins", {put(0, "abc"), put(3, "de")}, {{0, "abcde"}}},
      {"touching before joins", {put(3, "de"), put(0, "abc")}, {{0, "abcde"}}},
      {"a gap of one byte stays", {put(0, "ab"), put(3, "cd")}, {{0, "ab"}, {3, "cd"}}},
      {"filling a gap joins the three",
       {put(0, "ab"), put(4, "ef"), put(2, "CD")},
       {{0, "abCDef"}}},
      {"the newest bytes win inside", {put(0, "abcdef"), put(2, "XY")}, {{0, "abXYef"}}},
      {"the newest bytes win over the start of one",
       {put(4, "efgh"), put(2, "XYZ")},
       {{2, "XYZfgh"}}},
      {"the newest bytes win over the end of one", {put(0, "abcd"), put(2, "XYZ")}, {{0, "abXYZ"}}},
      {"a put over several",
       {put(2, "ab"), put(6, "cd"), put(9, "e"), put(0, "XXXXXXXXX")},
       {{0, "XXXXXXXXXe"}}},
      {"a put reaching into the second of three",
       {put(0, "ab"), put(4, "cd"), put(8, "ef"), put(1, "XYZW")},
       {{0, "aXYZWd"}, {8, "ef"}}},
      {"a cut inside one", {put(0, "abcdef"), cut(3)}, {{0, "abc"}}},
      {"a cut at the start of one drops it", {put(0, "ab"), put(5, "cd"), cut(5)}, {{0, "ab"}}},
      {"a cut at the end of one keeps it", {put(0, "ab"), cut(2)}, {{0, "ab"}}},
      {"a cut past the end changes nothing", {put(0, "ab"), cut(10)}, {{0, "ab"}}},
      {"a cut to nothing", {put(1, "ab"), put(5, "cd"), cut(0)}, {}},
      {"a cut in a gap", {put(0, "ab"), put(6, "cd"), cut(4)}, {{0, "ab"}}},
      {"what a cut dropped stays dropped",
       {put(0, "abcdef"), cut(2), put(4, "XY")},
       {{0, "ab"}, {4, "XY"}}},
      {"a put at the cut joins", {put(0, "abcdef"), cut(2), put(2, "Z")}, {{0, "abZ"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtentMap map;
    Model model;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("after step " + std::to_string(i + 1));
      apply(c.steps[i], &map, &model);
      expect_as_model(map, model);
    }
    const std::vector<std::pair<uint64_t, std::string>> got(map.begin(), map.end());
    EXPECT_EQ(got, c.extents);
    const uint64_t size = model.image.size() + 3;
    for (uint64_t b = 0; b <= size; ++b)
      for (uint64_t e = b; e <= size; ++e)
        EXPECT_EQ(read_over(map, b, static_cast<size_t>(e - b), '.'),
                  model.read_over(b, static_cast<size_t>(e - b), '.'))
            << "[" << b << ", " << e << ")";
  }
}

// Random puts and cuts over a small file, so that most puts overlap or touch what is held: after
// every step the map is the model, and so is a random window of it.
TEST(ExtentMap, RandomPutsAndCutsAsTheModel) {
  std::mt19937 rng(31);
  ExtentMap map;
  Model model;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (rng() % 8 == 0) {
      apply(cut(rng() % 72), &map, &model);
    } else {
      std::string bytes(rng() % 13, '\0');
      for (char& b : bytes) b = static_cast<char>('A' + rng() % 26);
      apply(put(rng() % 64, bytes), &map, &model);
    }
    expect_as_model(map, model);
    const uint64_t at = rng() % 80;
    const size_t n = rng() % 20;
    ASSERT_EQ(read_over(map, at, n, '\0'), model.read_over(at, n, '\0')) << "at " << at;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace dok
