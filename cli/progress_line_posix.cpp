#include <unistd.h>

#include "cli/progress_line.h"

namespace quorlin::cli {

namespace {

constexpr char kClearLine[] = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled && isatty(fileno(out))) {}

void ProgressLine::Show(const JobProgress& p) {
  if (!enabled_) return;
  std::fprintf(out_, "%s[%d/%d] %s", kClearLine, p.step, p.steps, p.text.c_str());
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs(kClearLine, out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace quorlin::cli
