// The procedures active at any moment, with the source line each one stands on, for the
// "Called from NAME(LINE)" lines of the fault report.
//
// A procedure of the run opens a frame on entry (DOK_PROC) and marks its line before each step
// that can fault (DOK_AT). A library operation that may raise a fault is wrapped in a frame of
// its own with line 0 (DOK_OP), so the report names the operation the fault arose in. A frame is
// a pointer and an int on a vector that keeps its capacity: cheap enough for every record.
#pragma once

#include <string>
#include <vector>

namespace dok {

class CallTrace {
 public:
  struct Frame {
    const char* name;  // string literal: frames never own their names
    int line;
  };

  void push(const char* name, int line) { frames_.push_back({name, line}); }
  void pop() {
    if (!frames_.empty()) frames_.pop_back();
  }
  // Marks the line the innermost frame stands on.
  void at(int line) {
    if (!frames_.empty()) frames_.back().line = line;
  }
  // Outermost first.
  const std::vector<Frame>& frames() const { return frames_; }

  // "\r\nCalled from NAME(LINE)  " for each frame, innermost first.
  std::string report_lines() const;

 private:
  std::vector<Frame> frames_;
};

// Opens a frame for the scope; closes it when the scope ends, also when a fault unwinds it.
class TraceFrame {
 public:
  TraceFrame(CallTrace& trace, const char* name, int line) : trace_(trace) {
    trace_.push(name, line);
  }
  ~TraceFrame() { trace_.pop(); }
  TraceFrame(const TraceFrame&) = delete;
  TraceFrame& operator=(const TraceFrame&) = delete;

 private:
  CallTrace& trace_;
};

}  // namespace dok

#define DOK_TRACE_CAT2(a, b) a##b
#define DOK_TRACE_CAT(a, b) DOK_TRACE_CAT2(a, b)
// Opens the frame of a procedure of the run.
#define DOK_PROC(trace, name) ::dok::TraceFrame dok_proc_frame_((trace), (name), __LINE__)
// Marks the current line of the innermost procedure.
#define DOK_AT(trace) (trace).at(__LINE__)
// Marks the caller's line and opens a line-0 frame for a library operation until the scope ends.
#define DOK_OP(trace, name) \
  (trace).at(__LINE__);     \
  ::dok::TraceFrame DOK_TRACE_CAT(dok_op_frame_, __LINE__)((trace), (name), 0)
