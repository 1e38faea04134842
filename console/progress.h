// Progress of long work: what is being done, how much of it is done and a bar, shown only when
// the work takes long enough to need it.
//
// A Progress is told how far the work has come (step) and decides, by its clock, when a line is
// worth showing: not before kDelayMs have passed since the work began, then at most every
// kGapMs. Where the line goes is the sink's business: a row of the console (console_progress
// below) or a terminal line on standard error (the tools). The clock is passed in, so tests
// drive time themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace dok {

class Console;

// Milliseconds from some fixed point, never going back.
using MsClock = std::function<int64_t()>;
// The steady clock of the machine, as an MsClock.
int64_t steady_ms();

// "label  done/total  [####......]  40%" fitted into width bytes (the label is cut first).
// full and empty are the bytes the bar is drawn with. A total of 0 shows no bar.
std::string progress_text(std::string_view label, uint64_t done, uint64_t total, int width,
                          char full = '#', char empty = '.');

class Progress {
 public:
  static constexpr int64_t kDelayMs = 500;
  // kDelayMs, or for the terminal tests the delay DOKIMPORT_PROGRESS_DELAY_MS gives (0: at
  // once), for dokimport and doktool alike.
  static int64_t delay_ms();
  static constexpr int64_t kGapMs = 50;  // at most 20 updates a second

  struct Sink {
    // Shows (or updates) the line for done of total.
    std::function<void(uint64_t done, uint64_t total)> show;
    // Takes the line away again; called only after a show.
    std::function<void()> hide;
  };

  // The work begins now: total steps (0 when unknown). The line shows from delay_ms on.
  Progress(MsClock clock, Sink sink, uint64_t total, int64_t delay_ms = kDelayMs);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done steps of the total are finished. Cheap when nothing is to be shown.
  void step(uint64_t done);
  // The work has ended: the line goes (when it was shown) and later steps show nothing.
  void finish();
  bool shown() const { return shown_; }

 private:
  MsClock clock_;
  Sink sink_;
  uint64_t total_;
  int64_t next_ms_;
  int64_t last_look_ms_;
  static constexpr uint32_t kMaxStride = 1024;
  uint32_t stride_ = 1;     // steps from one look at the clock to the next
  uint32_t countdown_ = 1;  // steps until the next look
  bool shown_ = false;
  bool finished_ = false;
};

// A Sink that draws the line on row min(24, last row) of the console, across the screen, in
// the enhanced colour slot, and shows it on the terminal at once; hide puts the row back as it
// was and shows that. label is a code-page text.
Progress::Sink console_progress(Console& con, std::string label);
// A Sink for command-line tools: when out is a terminal (on Windows: a console), one line
// redrawn in place (UTF-8 or plain text label) and erased by hide; when it is not, a sink that
// shows nothing. One body per platform: posix_progress_line.cpp, win_progress_line.cpp.
Progress::Sink stream_progress(std::FILE* out, std::string label);

}  // namespace dok
