#include "tables/dbt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tables/dbf.h"
#include "testing/dbf_test_util.h"

namespace dok {
namespace {

using namespace std::string_literals;
using testing::codes;

class DbtTest : public testing::TableTest {
 protected:
  // "m.dbf" with K C 2 and MEMO M, one record per text (empty texts leave the field blank).
  void make_table(const std::vector<std::string>& texts) {
    FieldList f = {{"K", 'C', 2, 0, 0}, {"MEMO", 'M', 0, 0, 0}};
    for (FieldDesc& d : f) ASSERT_TRUE(dbf::normalise_field(&d));
    auto t = DbfTable::create(env_, "m", f);
    ASSERT_NE(t, nullptr);
    for (const std::string& s : texts) {
      EXPECT_TRUE(t->append_blank());
      t->put(1, Value::text(s));
    }
    ASSERT_TRUE(t->close());
  }
  // Sets the header's next-free block and gives the file that many blocks.
  void set_next_free(uint32_t block) {
    std::string b = bytes("m.dbt");
    b.resize(block * 512, '\0');
    put_le32(&b[0], block);
    write_file("m.dbt", b);
  }
  std::unique_ptr<DbfTable> open() {
    auto t = DbfTable::open(env_, "m");
    EXPECT_NE(t, nullptr);
    return t;
  }
};

TEST_F(DbtTest, CreatedMemoFileHasTheHeaderBlock) {
  make_table({});
  std::string b = bytes("m.dbt");
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(get_le32(&b[0]), 1u);
  EXPECT_EQ(get_le32(&b[4]), 512u);
  EXPECT_EQ(bytes("m.dbf")[0], '\x83');
}

TEST_F(DbtTest, WriteGoesToTheNextFreeBlockWithTwoTerminators) {
  make_table({"", ""});
  set_next_free(7);
  std::string header_tail = bytes("m.dbt").substr(4);
  auto t = open();
  t->put(1, Value::text(std::string(100, 'a')));
  EXPECT_EQ(std::string(t->raw(1)), "         7");
  t->skip();
  t->put(1, Value::text(std::string(1000, 'b')));
  EXPECT_EQ(std::string(t->raw(1)), "         8");
  EXPECT_TRUE(t->close());
  std::string b = bytes("m.dbt");
  EXPECT_EQ(b.substr(3584, 100), std::string(100, 'a'));
  EXPECT_EQ(b.substr(3684, 2), "\x1A\x1A");
  EXPECT_EQ(b.substr(4096, 1000), std::string(1000, 'b'));
  EXPECT_EQ(get_le32(&b[0]), 10u);  // 8 + 1000 / 512 + 1
  EXPECT_EQ(b.substr(4, 508), header_tail.substr(0, 508));
  EXPECT_EQ(b.size(), 4096u + 1002u);  // nothing written after the terminator
}

TEST_F(DbtTest, BlocksTakenByTextLength) {
  struct Case {
    size_t length;
    uint32_t next;
  } cases[] = {{1, 2}, {510, 2}, {511, 2}, {512, 3}, {1023, 3}, {1024, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    make_table({std::string(c.length, 'x')});
    EXPECT_EQ(get_le32(bytes("m.dbt").data()), c.next);
    auto t = open();
    EXPECT_EQ(t->get(1).as_text(), std::string(c.length, 'x'));
  }
}

TEST_F(DbtTest, ReplacingAndClearingNeverReuseBlocks) {
  make_table({"first\rline"});
  auto t = open();
  std::string text = t->get(1).as_text();
  t->put(1, Value::text(text + "\rmore"));
  EXPECT_EQ(t->get(1).as_text(), "first\rline\rmore");
  EXPECT_EQ(std::string(t->raw(1)), "         2");
  EXPECT_TRUE(t->close());
  std::string b = bytes("m.dbt");
  EXPECT_EQ(b.substr(512, 12), "first\rline\x1A\x1A");
  EXPECT_EQ(get_le32(&b[0]), 3u);

  t = open();
  t->put(1, Value::text(""));
  EXPECT_EQ(std::string(t->raw(1)), std::string(10, ' '));
  EXPECT_EQ(t->get(1).as_text(), "");
  EXPECT_TRUE(t->close());
  EXPECT_EQ(bytes("m.dbt"), b);
}

TEST_F(DbtTest, ReadingStopsAtTheFirstTerminatorAndAMemoWithoutOneIsDamage) {
  make_table(
      {"ab\x1A"
       "cd",
       "x"});
  std::string b = bytes("m.dbt");
  b.resize(3 * 512, '\0');
  b += std::string(600, 'z');  // a memo at block 3 without a terminator, longer than a block
  write_file("m.dbt", b);
  auto t = open();
  EXPECT_EQ(t->get(1).as_text(), "ab");
  EXPECT_TRUE(faults_.faults.empty());
  // Running into the end of the file, or starting past it, is not a memo: 32/1012 on the memo
  // file, and the text is empty.
  for (uint32_t block : {3u, 999u}) {
    SCOPED_TRACE(block);
    faults_.faults.clear();
    t->put_memo_block(1, block);
    EXPECT_EQ(t->get(1).as_text(), "");
    ASSERT_EQ(codes(faults_.faults), std::vector<std::string>{"32/1012"});
    EXPECT_EQ(faults_.faults[0].file_name, "m.dbt");
  }
}

TEST_F(DbtTest, ANextFreeBlockBelowTheEndOfTheFileIsNeverHandedOut) {
  make_table({"one", std::string(600, 'b'), "three"});  // blocks 1, 2-3, 4; next free 5
  std::string b = bytes("m.dbt");
  put_le32(&b[0], 2);  // as if blocks 2 to 4 were free
  write_file("m.dbt", b);
  auto t = open();
  ASSERT_NE(t->memo_file(), nullptr);
  EXPECT_EQ(t->memo_file()->check(),
            "m.dbt: next free block 2 is below the end of the file (5 blocks): blocks from 2 on "
            "may hold memos");
  t->put(1, Value::text("new"));
  EXPECT_EQ(std::string(t->raw(1)), "         5");
  EXPECT_EQ(t->memo_file()->check(), "");  // the header is right again
  EXPECT_TRUE(t->close());
  const std::string now = bytes("m.dbt");
  EXPECT_EQ(now.substr(4, b.size() - 4), b.substr(4));
  EXPECT_EQ(get_le32(&now[0]), 6u);
  EXPECT_TRUE(faults_.faults.empty());

  // A memo whose second end mark byte spills into the next block leaves next free as it is.
  make_table({std::string(511, 'x')});
  EXPECT_EQ(bytes("m.dbt").size(), 512u + 513u);
  EXPECT_EQ(open()->memo_file()->check(), "");
}

TEST_F(DbtTest, OneMemoIsBoundedInLengthReadAndWritten) {
  const std::string longest(dbt::kMaxMemoLength, 'a');
  make_table({longest, "x"});
  auto t = open();
  EXPECT_EQ(t->get(1).as_text().size(), dbt::kMaxMemoLength);
  t->skip();
  const std::string raw_before(t->raw(1));
  const std::string dbt_before = bytes("m.dbt");
  t->put(1, Value::text(longest + "b"));  // one byte too many: nothing written
  EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{"34/1021"});
  EXPECT_EQ(std::string(t->raw(1)), raw_before);
  EXPECT_TRUE(t->close());
  EXPECT_EQ(bytes("m.dbt"), dbt_before);

  // The same memo with its end mark one byte further: damage, read no further than the bound.
  std::string b = dbt_before;
  b[512 + dbt::kMaxMemoLength] = 'a';
  write_file("m.dbt", b);
  faults_.faults.clear();
  EXPECT_EQ(open()->get(1).as_text(), "");
  EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{"32/1012"});
}

TEST_F(DbtTest, FieldContentThatIsNoBlockNumberIsCorruption) {
  struct Case {
    std::string field;
    bool corrupt;
    const char* text;
  } cases[] = {
      {"         2", false, "two"},
      {std::string(10, ' '), false, ""},
      {"\0"
       "        9"s,
       false, ""},
      {"2         ", true, ""},
      {"      2 3 ", true, ""},
      {"     -2   ", true, ""},
      {"abcdefghij", true, ""},
      {"9999999999", true, ""},
  };
  make_table({"one", "two"});
  std::string b = bytes("m.dbf");
  uint32_t hl = get_le16(&b[8]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    faults_.faults.clear();
    std::string p = b;
    p.replace(hl + 3, 10, c.field);
    write_file("m.dbf", p);
    auto t = open();
    EXPECT_EQ(t->get(1).as_text(), c.text);
    if (c.corrupt) {
      EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{"32/1012"});
      EXPECT_EQ(faults_.faults[0].file_name, "m.dbf");
    } else {
      EXPECT_TRUE(faults_.faults.empty());
    }
  }
}

TEST_F(DbtTest, MissingMemoFileKeepsTheTableClosed) {
  make_table({"x"});
  std::string memo = bytes("m.dbt");
  std::remove(path("m.dbt").c_str());
  EXPECT_EQ(DbfTable::open(env_, "m"), nullptr);
  ASSERT_EQ(faults_.faults.size(), 1u);
  const Fault& f = faults_.faults[0];
  EXPECT_EQ(f.gen_code, 21);
  EXPECT_EQ(f.sub_code, 1002);
  EXPECT_EQ(f.file_name, "m.dbt");
  EXPECT_EQ(f.os_code, 2);
  EXPECT_TRUE(f.can_retry);

  // Retry after the file came back opens the table.
  faults_.faults.clear();
  struct Restore : FaultHandler {
    DbtTest* test;
    std::string memo;
    FaultAnswer raise(const Fault&) override {
      test->write_file("m.dbt", memo);
      return FaultAnswer::kRetry;
    }
  } restore;
  restore.test = this;
  restore.memo = memo;
  TableEnv env{*fs_, restore, env_.today};
  auto t = DbfTable::open(env, "m");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get(1).as_text(), "x");
}

TEST_F(DbtTest, WriteFaults) {
  make_table({"x"});
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* fault;
  } cases[] = {
      {"short header", [&] { write_file("m.dbt", std::string(100, '\0')); }, "23/1010"},
      {"write refused", [&] { fs_->short_write(1); }, "24/1011"},
      {"header not written", [&] { fs_->short_write(2); }, "24/1011"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_table({"x"});
    auto t = open();
    std::string before(t->raw(1));
    faults_.faults.clear();
    c.damage();
    t->put(1, Value::text("new text"));
    fs_->clear_faults();
    EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{c.fault});
    EXPECT_EQ(faults_.faults[0].file_name, "m.dbt");
    EXPECT_EQ(std::string(t->raw(1)), before) << "the field keeps its old memo";
  }
}

TEST_F(DbtTest, HeaderClaimingBlockZeroFreeDoesNotOverwriteItself) {
  make_table({});
  std::string b = bytes("m.dbt");
  put_le32(&b[0], 0);
  write_file("m.dbt", b);
  auto t = open();
  EXPECT_TRUE(t->append_blank());
  t->put(1, Value::text("hello"));
  EXPECT_EQ(t->get(1).as_text(), "hello");
  EXPECT_TRUE(t->close());
  EXPECT_EQ(get_le32(bytes("m.dbt").data()), 2u);
}

// Every file operation of a session (open, change a record and its memo, append two records,
// close) fails in turn. Whatever failed, the table opens again without a fault and holds each
// record either as it was or as the session left it.
TEST_F(DbtTest, EveryFailingOperationLeavesATableThatOpens) {
  const std::string long_memo(600, 'L');
  auto session = [&](TableEnv& env) {
    auto t = DbfTable::open(env, "m");
    if (!t) return;
    t->go_to(2);
    t->put(0, Value::text("zz"));
    t->put(1, Value::text("changed"));
    // Any of these may meet the failing operation: what counts is the table that opens after.
    (void)t->append_blank();
    t->put(0, Value::text("n1"));
    t->put(1, Value::text(long_memo));
    (void)t->append_blank();
    t->put(0, Value::text("n2"));
    (void)t->close();
  };
  auto fresh = [&] {
    fs_->clear_faults();
    make_table({"m1", "m2", "m3"});
    auto t = open();
    for (const char* k : {"k1", "k2", "k3"}) {
      t->put(0, Value::text(k));
      t->skip();
    }
    EXPECT_TRUE(t->close());
  };
  fresh();
  fs_->reset_counters();
  session(env_);
  const int operations = fs_->operations();
  ASSERT_GT(operations, 10);
  ASSERT_TRUE(faults_.faults.empty());

  for (int n = 1; n <= operations; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    fresh();
    fs_->fail_operation(n, os::kGeneralFailure);
    faults_.faults.clear();
    session(env_);
    EXPECT_FALSE(faults_.faults.empty());
    fs_->clear_faults();
    faults_.faults.clear();

    auto t = open();
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<std::string, std::string>> got;
    for (t->go_top(); !t->eof(); t->skip())
      got.emplace_back(t->get(0).as_text(), t->get(1).as_text());
    EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{});
    ASSERT_GE(got.size(), 3u);
    ASSERT_LE(got.size(), 5u);
    EXPECT_EQ(got[0], std::make_pair(std::string("k1"), std::string("m1")));
    EXPECT_TRUE(got[1].first == "k2" || got[1].first == "zz") << got[1].first;
    EXPECT_TRUE(got[1].second == "m2" || got[1].second == "changed") << got[1].second;
    EXPECT_EQ(got[2], std::make_pair(std::string("k3"), std::string("m3")));
    // Appended records whose write failed are taken back, so those present are n1, n2, both
    // or none, in that order.
    std::string appended;
    for (size_t i = 3; i < got.size(); ++i) {
      appended += got[i].first + " ";
      if (got[i].first == "n1") {
        EXPECT_TRUE(got[i].second.empty() || got[i].second == long_memo);
      }
    }
    EXPECT_TRUE(appended.empty() || appended == "n1 " || appended == "n2 " || appended == "n1 n2 ")
        << appended;
  }
}

}  // namespace
}  // namespace dok
