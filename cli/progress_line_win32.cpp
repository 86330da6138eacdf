#include <windows.h>
#include <io.h>

#include <algorithm>
#include <string>

#include "base/wide_text.h"
#include "cli/progress_line.h"

namespace quorlin::cli {

namespace {

HANDLE ConsoleOf(std::FILE* out) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

// The columns a line may fill without wrapping onto the next.
std::size_t Columns(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return 79;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 1 ? static_cast<std::size_t>(width - 1) : 1;
}

// Written past the C runtime: the console takes UTF-16 whatever its code page.
void Put(HANDLE console, std::FILE* out, const std::wstring& text) {
  std::fflush(out);
  DWORD written = 0;
  WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

// A Windows console may not take escape sequences: the line is cleared by
// overwriting it with blanks, as many as were drawn.
ProgressLine::ProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled && ConsoleOf(out) != nullptr) {}

void ProgressLine::Show(const JobProgress& p) {
  if (!enabled_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  const HANDLE console = ConsoleOf(out_);
  // A series' interval comes before the run's first step.
  const std::string step = p.steps > 0 ? "[" + std::to_string(p.step) + "/" + std::to_string(p.steps) + "] " : "";
  std::wstring line = WideFromUtf8(step + ProgressText(p));
  line.resize(std::min(line.size(), Columns(console)));
  const std::size_t previous = width_;
  width_ = line.size();
  if (previous > line.size()) line.append(previous - line.size(), L' ');
  Put(console, out_, L"\r" + line);
  shown_ = true;
}

void ProgressLine::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!shown_) return;
  Put(ConsoleOf(out_), out_, L"\r" + std::wstring(width_, L' ') + L"\r");
  width_ = 0;
  shown_ = false;
}

}  // namespace quorlin::cli
