#pragma once
// Reads CITIfiles, ours and other tools': one package (CITIFILE A.01.xx),
// keywords in any case, an independent variable VAR FREQ MAG N, DATA arrays
// in RI, MAGANGLE (or MA), DBANGLE (or DB) or MAG, the frequencies as a
// VAR_LIST or as SEG_LIST segments, one BEGIN ... END block per DATA line,
// COMMENT and '!' lines, CONSTANT lines, device lines ('#NA ...') and CR LF
// or LF. The S-parameter arrays S[1,1] (or S) alone make a one-port
// network, all four a two-port one; other arrays are skipped with a notice,
// and keywords the format does not define are ignored, as it asks. Refusals
// name the file and the line; nothing is thrown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/two_port.h"
#include "analysis/value_format.h"
#include "base/result.h"
#include "base/text_reading.h"
#include "base/timestamp.h"

namespace quorlin {

// The network (ports 1 or 2, frequencies strictly increasing, z0 50 ohms,
// which the format assumes) and what the package said besides.
struct CitiData : TwoPort {
  std::string version;  // "A.01.01"
  std::string name;     // the package's NAME, "DATA"
  ValueFormat format = ValueFormat::kRealImaginary;  // of S[1,1]'s array
  bool mixedFormats = false;  // the S-parameter arrays are not all in format
  bool segments = false;      // the frequencies came from a SEG_LIST
  // The text of each COMMENT line (after "COMMENT "), or after '!', up to
  // limits.maxComments; the legend line before CONSTANT TIME is not one.
  std::vector<std::string> comments;
  std::vector<std::string> constants;  // "TIME 2008 07 02 03 38 55", as the file spelt it
  std::optional<Timestamp> time;       // CONSTANT TIME, when it holds a date and time
  std::vector<std::string> notices;
};

// The most DATA arrays one package may declare.
inline constexpr std::size_t kMaxCitiArrays = 64;

Result<CitiData> ReadCiti(std::string_view text, std::string_view fileName, const ReadLimits& limits = {});
Result<CitiData> ReadCitiFile(const std::string& path, const ReadLimits& limits = {});

// Whether text starts as a CITIfile does: its first line that is not blank
// is the CITIFILE keyword (any case).
bool LooksLikeCiti(std::string_view text);

}  // namespace quorlin
