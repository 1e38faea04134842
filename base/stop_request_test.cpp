/*
 * Tests the stop request with real signals raised in the test process itself. The fixture installs
 * the handlers and clears the request before each of its tests, and clears it again afterwards:
 * the request is process-wide, so one left standing would win over that of the next test. The
 * nohup test does without the fixture, because SIGHUP has to be ignored before the handlers are
 * installed.
 */
#include "base/stop_request.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

#include "base/fault.h"

namespace dok {
namespace {

// The zero timeout makes poll() return at once, so this tells the present state and never waits.
bool wake_fd_ready() {
  pollfd p{stop::wake_fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

class StopRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stop::install_signal_handlers();
    stop::reset();
  }
  void TearDown() override { stop::reset(); }
};

TEST_F(StopRequestTest, EachSignalIsRecordedWakesTheWaitAndEndsTheRunAtTheNextCheck) {
  const struct {
    int signo;
    int exit_code;
    const char* message;
  } cases[] = {
      {SIGHUP, 129, "dokimport: interrupted by hang-up signal\n"},
      {SIGTERM, 143, "dokimport: interrupted by terminate signal\n"},
      {SIGINT, 130, "dokimport: interrupted by interrupt signal\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signo);
    // Without this the SIGTERM case would still see SIGHUP, as the first request wins.
    stop::reset();
    EXPECT_NO_THROW(stop::check());
    EXPECT_FALSE(wake_fd_ready());
    // raise() returns only after the handler has run, so the request can be looked at right away.
    ASSERT_EQ(std::raise(c.signo), 0);
    EXPECT_EQ(stop::requested(), c.signo);
    EXPECT_TRUE(wake_fd_ready());
    EXPECT_FALSE(stop::terminal_gone());
    try {
      stop::check();
      ADD_FAILURE() << "no RunQuit";
    } catch (const RunQuit& q) {
      EXPECT_EQ(q.exit_code, c.exit_code);
    }
    EXPECT_EQ(stop::message("dokimport"), c.message);
  }
}

TEST_F(StopRequestTest, TheFirstRequestWinsAndBlockedSignalsWait) {
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_EQ(std::raise(SIGHUP), 0);
  // 143 is 128 + 15: SIGTERM came first, and the later SIGHUP does not replace it.
  EXPECT_EQ(stop::exit_code(), 143);

  stop::reset();
  stop::block_signals();  // closing: a signal now stays pending
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(stop::requested(), 0);
  EXPECT_NO_THROW(stop::check());
}

TEST_F(StopRequestTest, TheTerminalGoneCountsAsAHangUp) {
  stop::request(SIGHUP, true);
  EXPECT_TRUE(stop::terminal_gone());
  EXPECT_TRUE(wake_fd_ready());
  EXPECT_EQ(stop::exit_code(), 129);
  EXPECT_EQ(stop::message("dokimport"), "dokimport: interrupted: the terminal is gone (hang-up)\n");
  EXPECT_THROW(stop::check(), RunQuit);
}

// As under nohup: a hang-up ignored at the start stays ignored.
TEST(StopRequestIgnored, ASignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old), 0);
  stop::reset();
  stop::install_signal_handlers();
  ASSERT_EQ(std::raise(SIGHUP), 0);
  EXPECT_EQ(stop::requested(), 0);
  ::sigaction(SIGHUP, &old, nullptr);
  stop::reset();
}

}  // namespace
}  // namespace dok
