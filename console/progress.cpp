/*
 * Throttles reports of long work and lays each one out as a single line of text. A step reaches
 * the clock only when a countdown runs out, and the sink only when the next due time has come;
 * finish then has the line removed if one was shown. The console sink draws over a screen row, and
 * its show and hide share the saved cells of that row.
 */
#include "console/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "console/console.h"

namespace dok {

int64_t Progress::delay_ms() {
  // Text that doesn't start with a number gives 0 here, so the line then shows without delay.
  const char* delay = std::getenv("DOKIMPORT_PROGRESS_DELAY_MS");
  return delay != nullptr ? std::atoll(delay) : kDelayMs;
}

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string progress_text(std::string_view label, uint64_t done, uint64_t total, int width,
                          char full, char empty) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  // Clamping keeps the percentage at 100 or below and the filled cells within the bar.
  if (total > 0) done = std::min(done, total);
  std::string count = std::to_string(done);
  if (total > 0) count += "/" + std::to_string(total);
  std::string tail = "  " + count;
  // The bar takes what is left after label, count and percentage, at most 30 cells.
  if (total > 0) {
    const uint64_t percent = done * 100 / total;
    std::string pct = std::to_string(percent) + "%";
    // Padded to four characters, so "5%" and "100%" take the same room and the bar doesn't shift.
    pct.insert(0, 4 - std::min<size_t>(pct.size(), 4), ' ');
    // The 4 covers "  [" and "]", the 1 the blank before the percentage. "Merging" at 1/4 in width
    // 40 needs 7 + 5 + 4 + 4 + 1 = 21, leaving 19 cells, of which 1 * 19 / 4 = 4 are filled.
    const size_t fixed = std::min<size_t>(label.size(), 24) + tail.size() + 4 + pct.size() + 1;
    const size_t bar = w > fixed ? std::min<size_t>(w - fixed, 30) : 0;
    if (bar >= 5) {
      const size_t filled = static_cast<size_t>(done * bar / total);
      tail += "  [" + std::string(filled, full) + std::string(bar - filled, empty) + "]";
    }
    tail += " " + pct;
  }
  std::string out(label.substr(0, w > tail.size() ? w - tail.size() : 0));
  out += tail;
  if (out.size() > w) out.resize(w);
  return out;
}

Progress::Progress(MsClock clock, Sink sink, uint64_t total, int64_t delay_ms)
    : clock_(std::move(clock)), sink_(std::move(sink)), total_(total) {
  last_look_ms_ = clock_();
  next_ms_ = last_look_ms_ + delay_ms;
}

Progress::~Progress() {
  try {
    finish();
  } catch (...) {
    // The line stays; a destructor must not throw while a fault unwinds the run.
  }
}

void Progress::step(uint64_t done) {
  // The countdown starts at 1, so the first step already looks at the clock.
  if (finished_ || --countdown_ > 0) return;
  // The clock is read about once a millisecond: while steps come faster, more of them pass
  // between two looks.
  const int64_t now = clock_();
  if (now == last_look_ms_ && stride_ < kMaxStride) stride_ *= 2;
  last_look_ms_ = now;
  countdown_ = stride_;
  if (now < next_ms_) return;
  // Counted from now, not from the missed due time, so a slow step isn't followed by a burst of
  // updates.
  next_ms_ = now + kGapMs;
  shown_ = true;
  if (sink_.show) sink_.show(done, total_);
}

void Progress::finish() {
  if (finished_) return;
  // Set before hide runs: should hide throw, the destructor's own call returns at once.
  finished_ = true;
  if (shown_ && sink_.hide) sink_.hide();
}

Progress::Sink console_progress(Console& con, std::string label) {
  struct Line {
    Console& con;
    std::string label;
    int row;
    ScreenImage saved;
  };
  // Both functions hold the same Line, so hide finds what show saved. The console is held by
  // reference and must outlive the sink.
  auto line = std::make_shared<Line>(Line{con, std::move(label), std::min(24, con.max_row()), {}});
  Progress::Sink sink;
  sink.show = [line](uint64_t done, uint64_t total) {
    Console& c = line->con;
    // Saved before the first draw only; a later save would capture the progress line itself.
    if (!line->saved.valid())
      line->saved = c.save_region(line->row, 0, line->row, Console::kToEdge);
    std::string text = " " + progress_text(line->label, done, total, c.max_col(), '\xDB', '\xB0');
    text.resize(static_cast<size_t>(c.max_col()) + 1, ' ');
    const int slot = c.colours().current_index();
    c.select_slot(colour::kEnhanced);
    c.put_text(line->row, 0, text);
    c.select_slot(slot);
    c.refresh();
  };
  sink.hide = [line] {
    Console& c = line->con;
    c.restore_region(line->row, 0, line->row, Console::kToEdge, line->saved);
    // Without an image, a later show saves the row afresh.
    line->saved = ScreenImage();
    c.refresh();
  };
  return sink;
}

}  // namespace dok
