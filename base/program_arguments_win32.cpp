/*
 * Switches console output to UTF-8 first, then rebuilds the arguments from the wide command line
 * as UTF-8.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "base/program_arguments.h"
#include "base/wide_text.h"

namespace quorlin {

namespace {

UINT g_consoleOutputCodePage = 0;

// The console outlives the program: it gets its own code page back.
void RestoreConsoleCodePage() {
  if (g_consoleOutputCodePage != 0) SetConsoleOutputCP(g_consoleOutputCodePage);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (const UINT cp = GetConsoleOutputCP(); cp != 0 && cp != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    g_consoleOutputCodePage = cp;
    std::atexit(RestoreConsoleCodePage);
  }
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Without the wide list, argv's bytes are passed on unconverted; the argc test keeps argv + 1
  // from passing the end.
  if (wide == nullptr) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  // One block holds the array and its strings, so it is freed only after the loop.
  LocalFree(wide);
  return args;
}

}  // namespace quorlin
