/*
 * Draws the progress line with terminal escape sequences, under a mutex that Show and Clear share.
 */
#include <unistd.h>

#include "cli/progress_line.h"

namespace quorlin::cli {

namespace {

// Back to the first column, then erase to the line's end.
constexpr char kClearLine[] = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled && isatty(fileno(out))) {}

void ProgressLine::Show(const JobProgress& p) {
  if (!enabled_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  // A series' interval comes before the run's first step.
  if (p.steps > 0) std::fprintf(out_, "%s[%d/%d] ", kClearLine, p.step, p.steps);
  else std::fputs(kClearLine, out_);
  std::fputs(ProgressText(p).c_str(), out_);
  // Without a line feed the text could stay in the buffer.
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Also covers a disabled line, as Show never sets shown_ there.
  if (!shown_) return;
  std::fputs(kClearLine, out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace quorlin::cli
