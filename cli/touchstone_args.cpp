/*
 * Turns the layout options of a command line into settings, a file type and a record of what was
 * given, then settles the type a path is written as. The option rows write through references
 * while arguments are parsed, so ChooseFileType must run after parsing, when it can weigh the
 * recorded options against the type. Bad options throw UsageError, whereas the separate check of a
 * name against a port count returns its failure.
 */
#include "cli/touchstone_args.h"

#include <filesystem>

#include "base/file_path.h"
#include "base/text.h"
#include "cli/cli_session.h"

namespace quorlin::cli {

OptionTable TouchstoneLayoutOptions(TouchstoneOptions& options, std::optional<NetworkFileType>& type,
                                    LayoutGiven& given) {
  // The rows keep copies of this local lambda; what it holds by reference is the caller's given,
  // so it stays usable after the return.
  const auto mark = [&given](bool LayoutGiven::*field) { given.*field = true; };
  return {
      Value({"--format"},
            [&options, &type, mark](const std::string& value) {
              // File type words are tried first and return without a mark: "--format csv" leaves
              // given.format false, so it never counts as a number format when the type is
              // checked.
              if (const auto fileType = ParseNetworkFileType(value)) {
                type = fileType;
                return;
              }
              const auto format = ParseTouchstoneFormat(value);
              if (!format)
                throw UsageError{"--format must be ma, db or ri, or the file type touchstone, csv or citi, not \"" +
                                 value + "\""};
              options.format = *format;
              mark(&LayoutGiven::format);
            }),
      Value({"--freq-unit"},
            [&options, mark](const std::string& value) {
              const auto unit = ParseTouchstoneUnit(value);
              if (!unit) throw UsageError{"--freq-unit must be hz, khz, mhz or ghz, not \"" + value + "\""};
              options.unit = *unit;
              mark(&LayoutGiven::unit);
            }),
      Value({"--digits"},
            [&options](const std::string& value) {
              // Not marked in given, because ChooseFileType refuses a digit count for no file
              // type.
              options.digits = ParseInt(value, "the digit count");
              if (options.digits < 1 || options.digits > kMaxTouchstoneDigits)
                throw UsageError{"--digits must lie in 1 to " + std::to_string(kMaxTouchstoneDigits)};
            }),
      Value({"--touchstone"},
            [&options, mark](const std::string& value) {
              mark(&LayoutGiven::version);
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

NetworkFileType ChooseFileType(const std::string& path, const std::optional<NetworkFileType>& given,
                               const TouchstoneOptions& options, const LayoutGiven& layoutGiven) {
  const auto described = [](NetworkFileType type) -> std::string {
    if (type == NetworkFileType::kCsv) return "a CSV table";
    return type == NetworkFileType::kCiti ? "a CITIfile" : "a Touchstone file";
  };
  const std::optional<NetworkFileType> named = NetworkFileTypeOfName(path);
  if (given && named && *given != *named)
    throw UsageError{"--format asks for " + described(*given) + ", the name " + path + " for " + described(*named)};
  // The default applies only when both sources are silent. A name that says nothing with "--format
  // citi" gives a CITIfile; without --format it gives Touchstone.
  const NetworkFileType type = given.value_or(named.value_or(NetworkFileType::kTouchstone));
  const std::string what = described(type);
  if (type != NetworkFileType::kTouchstone && layoutGiven.version)
    throw UsageError{"--touchstone is for Touchstone files, not " + what + " (" + path + ")"};
  // A CSV table passes, since its frequency column names its own unit.
  if (type == NetworkFileType::kCiti && layoutGiven.unit)
    throw UsageError{"a CITIfile gives its frequencies in Hz: --freq-unit does not apply (" + path + ")"};
  // Only a format that was asked for is refused; one left at its default in options does not
  // matter here.
  if (type == NetworkFileType::kCiti && layoutGiven.format && options.format != TouchstoneFormat::kRealImaginary)
    throw UsageError{"a CITIfile holds real and imaginary parts: only --format ri applies (" + path + ")"};
  return type;
}

Result<void> CheckPortCountName(const std::string& path, int ports) {
  const std::string ext = Utf8FromPath(PathFromUtf8(path).extension());
  // Another extension takes the value of ports and so passes. "a.S1P" with ports 2 gives 1 and is
  // refused, with .s2p as the advice.
  const int named = EqualsNoCase(ext, ".s1p") ? 1 : EqualsNoCase(ext, ".s2p") ? 2 : ports;
  if (named == ports) return Ok();
  return Failure{path + ": a " + (ports == 1 ? "one" : "two") + "-port network is written as .s" +
                 std::to_string(ports) + "p"};
}

}  // namespace quorlin::cli
