#pragma once
// The step a command is at, on one line of stderr that each step rewrites
// and that is cleared before anything else is printed and at the end. Only
// on a terminal (a console on Windows): a log or a pipe gets nothing extra.
// A countdown redraws it from the job's ticker thread: both may call Show
// and Clear.

#include <cstdio>
#include <mutex>

#include "app/job.h"

namespace quorlin::cli {

class ProgressLine {
 public:
  // Draws only when out is a terminal and enabled is true.
  ProgressLine(std::FILE* out, bool enabled);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(const JobProgress& progress);
  void Clear();
  bool enabled() const { return enabled_; }

 private:
  std::mutex mutex_;
  std::FILE* out_;
  bool enabled_;
  bool shown_ = false;
#ifdef _WIN32
  std::size_t width_ = 0;  // the columns drawn, blanked again by Clear
#endif
};

}  // namespace quorlin::cli
