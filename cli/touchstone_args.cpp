#include "cli/touchstone_args.h"

#include <filesystem>

#include "base/file_path.h"
#include "base/text.h"
#include "cli/cli_session.h"

namespace quorlin::cli {

OptionTable TouchstoneLayoutOptions(TouchstoneOptions& options) {
  return {
      Value({"--format"},
            [&options](const std::string& value) {
              const auto format = ParseTouchstoneFormat(value);
              if (!format) throw UsageError{"--format must be ma, db or ri, not \"" + value + "\""};
              options.format = *format;
            }),
      Value({"--freq-unit"},
            [&options](const std::string& value) {
              const auto unit = ParseTouchstoneUnit(value);
              if (!unit) throw UsageError{"--freq-unit must be hz, khz, mhz or ghz, not \"" + value + "\""};
              options.unit = *unit;
            }),
      Value({"--digits"},
            [&options](const std::string& value) {
              options.digits = ParseInt(value, "the digit count");
              if (options.digits < 1 || options.digits > kMaxTouchstoneDigits)
                throw UsageError{"--digits must lie in 1 to " + std::to_string(kMaxTouchstoneDigits)};
            }),
      Value({"--touchstone"},
            [&options](const std::string& value) {
              if (value == "1" || value == "1.0" || value == "1.1") {
                options.version = 1;
              } else if (value == "2" || value == "2.0") {
                options.version = 2;
              } else {
                throw UsageError{"--touchstone must be 1 or 2, not \"" + value + "\""};
              }
            }),
  };
}

Result<void> CheckPortCountName(const std::string& path, int ports) {
  const std::string ext = Utf8FromPath(PathFromUtf8(path).extension());
  const int named = EqualsNoCase(ext, ".s1p") ? 1 : EqualsNoCase(ext, ".s2p") ? 2 : ports;
  if (named == ports) return Ok();
  return Failure{path + ": a " + (ports == 1 ? "one" : "two") + "-port network is written as .s" +
                 std::to_string(ports) + "p"};
}

}  // namespace quorlin::cli
