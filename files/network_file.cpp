/*
 * Turns text in one of three network formats into a common NetworkFile, and a network back into
 * text. On reading, the name's extension picks the reader and the content is looked at when the
 * name says nothing; the reader's own result then goes through a NetworkFileOf overload, which
 * builds the layout text and passes the shared parts to Filed. On writing, the frequencies are
 * first checked to stay in increasing order, then the writer for the requested type is called.
 * Failures from the readers and writers are passed on to the caller.
 */
#include "files/network_file.h"

#include <utility>

#include "base/number_text.h"
#include "base/text.h"
#include "citi/citi_reader.h"
#include "citi/citi_writer.h"
#include "csv/csv_reader.h"
#include "csv/csv_writer.h"
#include "touchstone/s2p_writer.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin {

namespace {

struct TypeRow {
  NetworkFileType type;
  std::string_view option;  // as --format takes it
  std::string_view name;
};
// Both lookups below search this table, so a new type needs a row here: without one its option
// would not parse and its name would come out as "?".
constexpr TypeRow kTypes[] = {
    {NetworkFileType::kTouchstone, "touchstone", "Touchstone"},
    {NetworkFileType::kCsv, "csv", "CSV"},
    {NetworkFileType::kCiti, "citi", "CITIfile"},
};

// The result is a view into path, without the dot. The directory is cut off first, so the dot in
// "run.1/data" is not taken for an extension. A base name whose last dot comes first, such as
// ".s2p", has no extension; "a.b.s2p" gives "s2p".
std::string_view Extension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : base.substr(dot + 1);
}

bool IsTouchstoneExtension(std::string_view ext) {
  // Three characters is the least that holds a digit between the letters, so "sp" is refused.
  if (ext.size() < 3 || (ext.front() != 's' && ext.front() != 'S') || (ext.back() != 'p' && ext.back() != 'P'))
    return false;
  // Checks the characters between the first and last: for "s12p" these are indexes 1 and 2. The
  // port count itself is not judged here, so "s9p" passes too.
  for (std::size_t i = 1; i + 1 < ext.size(); ++i)
    if (ext[i] < '0' || ext[i] > '9') return false;
  return true;
}

// A first line that is not a comment naming the frequency column.
bool LooksLikeCsv(std::string_view text) {
  TextLines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const std::string_view body = TrimBlanks(line, kFieldBlanks);
    // Blank lines and lines starting with "#" or "!" decide nothing; the first other line settles
    // the answer, whichever way it goes.
    if (body.empty() || body.front() == '#' || body.front() == '!') continue;
    constexpr std::string_view kStart = "frequency (";
    // The first column is cut at the comma and then to the 11 characters of kStart: "Frequency
    // (MHz),S11" gives "Frequency (", which matches in any case. A line without a comma is
    // compared whole but refused by the test below.
    const std::string_view start = body.substr(0, body.find(',')).substr(0, kStart.size());
    return body.find(',') != std::string_view::npos && EqualsNoCase(start, kStart);
  }
  return false;
}

}  // namespace

std::optional<NetworkFileType> NetworkFileTypeOfName(std::string_view path) {
  const std::string_view ext = Extension(path);
  if (EqualsNoCase(ext, "csv")) return NetworkFileType::kCsv;
  if (EqualsNoCase(ext, "cti") || EqualsNoCase(ext, "citi")) return NetworkFileType::kCiti;
  if (IsTouchstoneExtension(ext)) return NetworkFileType::kTouchstone;
  return std::nullopt;
}

std::optional<NetworkFileType> ParseNetworkFileType(std::string_view name) {
  for (const TypeRow& row : kTypes)
    if (EqualsNoCase(name, row.option)) return row.type;
  return std::nullopt;
}

std::string_view NetworkFileTypeName(NetworkFileType type) {
  for (const TypeRow& row : kTypes)
    if (row.type == type) return row.name;
  return "?";
}

namespace {

// The rvalue references move nothing by themselves; the moves happen in the body and touch just
// the network part, the comments and the notices. The callers rely on this when they go on reading
// other members of their data after the call.
NetworkFile Filed(TwoPort&& network, NetworkFileType type, std::string layout, std::string commentMark,
                  std::vector<std::string>&& comments, std::vector<std::string>&& notices) {
  NetworkFile file;
  // Assigns the base part alone; the members NetworkFile adds are set one by one below.
  static_cast<TwoPort&>(file) = std::move(network);
  file.type = type;
  file.layout = std::move(layout);
  file.commentMark = std::move(commentMark);
  file.comments = std::move(comments);
  file.notices = std::move(notices);
  return file;
}

}  // namespace

NetworkFile NetworkFileOf(TouchstoneData data) {
  std::string layout = std::string(TouchstoneFormatName(data.format)) + ", " + std::string(TouchstoneUnitName(data.unit));
  if (data.version == 2) layout += ", version 2.0";
  const TouchstoneFormat format = data.format;
  std::string unit(TouchstoneUnitName(data.unit));
  const int version = data.version;
  NetworkFile file = Filed(std::move(data), NetworkFileType::kTouchstone, std::move(layout), "!",
                           std::move(data.comments), std::move(data.notices));
  file.format = format;
  file.frequencyUnit = std::move(unit);
  file.touchstoneVersion = version;
  return file;
}

NetworkFile NetworkFileOf(CsvData data) {
  std::string layout =
      "CSV, " + std::string(TouchstoneFormatName(data.layout.format)) + ", " + std::string(data.layout.unit.name);
  const TouchstoneFormat format = data.layout.format;
  std::string unit(data.layout.unit.name);
  NetworkFile file = Filed(std::move(data), NetworkFileType::kCsv, std::move(layout), "#", std::move(data.comments),
                           std::move(data.notices));
  file.format = format;
  file.frequencyUnit = std::move(unit);
  return file;
}

NetworkFile NetworkFileOf(CitiData data) {
  const std::string format =
      data.mixedFormats ? std::string("mixed formats") : std::string(TouchstoneFormatName(data.format));
  NetworkFile file = Filed(std::move(data), NetworkFileType::kCiti, "CITIfile " + data.version + ", " + format + ", Hz",
                           "COMMENT ", std::move(data.comments), std::move(data.notices));
  // The name, constants, time and format are still intact here, since Filed took none of them.
  if (!data.name.empty()) file.facts.push_back("package: " + data.name);
  file.facts.push_back(std::string("frequencies: ") + (data.segments ? "SEG_LIST" : "VAR_LIST"));
  for (const std::string& constant : data.constants) file.facts.push_back("constant: " + constant);
  file.measured = data.time;
  // With mixed forms the format stays empty, and the layout text says "mixed formats" instead.
  if (!data.mixedFormats) file.format = data.format;
  file.frequencyUnit = "Hz";
  return file;
}

// A name that gives a type wins over the content: CITIfile text under the name "x.csv" goes to the
// CSV reader and is judged by its rules.
Result<NetworkFile> ReadNetworkText(std::string_view text, std::string_view fileName, const ReadLimits& limits) {
  // Touchstone is the fallback when neither the name nor the content points elsewhere.
  NetworkFileType type = NetworkFileType::kTouchstone;
  if (const auto named = NetworkFileTypeOfName(fileName)) {
    type = *named;
  } else if (LooksLikeCiti(text)) {
    type = NetworkFileType::kCiti;
  } else if (LooksLikeCsv(text)) {
    type = NetworkFileType::kCsv;
  }
  switch (type) {
    case NetworkFileType::kCsv: {
      Result<CsvData> read = ReadCsv(text, fileName, limits);
      if (!read) return std::move(read).failure();
      return NetworkFileOf(std::move(read).value());
    }
    case NetworkFileType::kCiti: {
      Result<CitiData> read = ReadCiti(text, fileName, limits);
      if (!read) return std::move(read).failure();
      return NetworkFileOf(std::move(read).value());
    }
    case NetworkFileType::kTouchstone: break;
  }
  TouchstoneResult read = ReadTouchstone(text, fileName, limits);
  if (!read) return Failure{read.error};
  return NetworkFileOf(std::move(*read.data));
}

Result<NetworkFile> ReadNetworkFile(const std::string& path, const ReadLimits& limits) {
  // The path doubles as the file name below, so its extension picks the reader.
  const Result<std::string> text = ReadTextFile(path, limits);
  if (!text) return text.failure();
  return ReadNetworkText(*text, path, limits);
}

Result<std::string> FormatNetworkFile(const TwoPort& data, const std::vector<std::string>& comments,
                                      const NetworkFileOptions& options) {
  const TouchstoneOptions& layout = options.layout;
  // Rows whose frequencies merge as written could not be read back.
  const bool apart = options.type == NetworkFileType::kTouchstone
                         ? FrequenciesIncrease(data)
                         : IncreaseAsWritten(data.frequencies, FrequencyDigits(layout.digits));
  if (!apart) return Failure{"error writing file: the frequencies do not increase"};
  switch (options.type) {
    case NetworkFileType::kCsv: {
      // Without csvComments the writer gets an empty list, so the comments are dropped and no
      // error is reported.
      return FormatCsv(data, options.csvComments ? comments : std::vector<std::string>{},
                       CsvLayout{layout.format, TouchstoneFrequencyUnit(layout.unit), layout.digits});
    }
    case NetworkFileType::kCiti: return FormatCiti(data, comments, options.measured, layout.digits);
    case NetworkFileType::kTouchstone: break;
  }
  return FormatTouchstone(comments, data, layout);
}

}  // namespace quorlin
