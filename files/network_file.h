#pragma once
// A network file of any type this program reads and writes: Touchstone
// (.s1p, .s2p), CSV tables (.csv) and CITIfiles (.cti, .citi). The type
// comes from the name; a name that does not say is read by its content and
// written as Touchstone. Readers and writers of one type know nothing of the
// others; this is where they meet.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/two_port.h"
#include "base/result.h"
#include "base/text_reading.h"
#include "base/timestamp.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin {

struct TouchstoneData;
struct CsvData;
struct CitiData;

enum class NetworkFileType { kTouchstone, kCsv, kCiti };

// ".csv" a CSV table, ".cti" and ".citi" a CITIfile, ".s1p", ".s2p" (any
// ".sNp") Touchstone, in any case; nullopt for a name that says none.
std::optional<NetworkFileType> NetworkFileTypeOfName(std::string_view path);
// "touchstone", "csv", "citi" (any case), as --format takes them.
std::optional<NetworkFileType> ParseNetworkFileType(std::string_view name);
std::string_view NetworkFileTypeName(NetworkFileType type);  // "Touchstone", "CSV", "CITIfile"

// A network as a file held it, and what the file said about it.
struct NetworkFile : TwoPort {
  NetworkFileType type = NetworkFileType::kTouchstone;
  // How it laid out its numbers, as info shows it: "MA, GHz" (Touchstone,
  // with ", version 2.0"), "CSV, DB, MHz", "CITIfile A.01.01, RI, Hz".
  std::string layout;
  std::string commentMark;            // what starts a comment line: "!", "#", "COMMENT "
  std::vector<std::string> comments;  // the text of each comment line, in file order
  // What else the file said, one "what: value" each ("package: DATA",
  // "constant: TIME 2008 07 02 03 38 55").
  std::vector<std::string> facts;
  std::vector<std::string> notices;   // what was read but not used
  std::optional<Timestamp> measured;  // when the file says (a CITIfile's CONSTANT TIME)
  // The same layout in parts, for info --json: the value form (none for a
  // CITIfile mixing forms), the frequency unit's name and, for Touchstone
  // only, its version (1 or 2; 0 for the other types).
  std::optional<TouchstoneFormat> format;
  std::string frequencyUnit;
  int touchstoneVersion = 0;
};

NetworkFile NetworkFileOf(TouchstoneData data);
NetworkFile NetworkFileOf(CsvData data);
NetworkFile NetworkFileOf(CitiData data);

// The reader the name picks, or for a name that picks none the content: a
// first keyword CITIFILE is a CITIfile, a first line that is not a comment
// and starts "Frequency (" a CSV table, anything else Touchstone. Refusals
// name the file and the line.
Result<NetworkFile> ReadNetworkText(std::string_view text, std::string_view fileName, const ReadLimits& limits = {});
Result<NetworkFile> ReadNetworkFile(const std::string& path, const ReadLimits& limits = {});

// How a network is written.
struct NetworkFileOptions {
  NetworkFileType type = NetworkFileType::kTouchstone;
  // Touchstone takes all of it; CSV the format, unit and digits; a
  // CITIfile only the digits (its values are RI, its frequencies Hz).
  TouchstoneOptions layout;
  bool csvComments = false;  // a CSV table carries the comments only when asked
  std::optional<Timestamp> measured;  // a CITIfile's CONSTANT TIME
};

// The whole text of the file, comments first (each the text of one line).
// "error writing file: the frequencies do not increase" when the rows would
// not as written; a CITIfile's refusal of a reference other than 50 ohms.
Result<std::string> FormatNetworkFile(const TwoPort& data, const std::vector<std::string>& comments,
                                      const NetworkFileOptions& options);

}  // namespace quorlin
