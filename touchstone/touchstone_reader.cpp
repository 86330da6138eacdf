/*
 * Parses the text of one- and two-port S-parameter files into frequencies and complex values, or
 * into a single error text. Run hands each line to Line, which sorts it into comment, keyword,
 * option line or data; keywords reach their handlers through a table. A handler that fails stores
 * the error and returns false, and Run stops there. Numbers collect in point_ until a point is
 * complete, so a point may run over several lines, and FinishPoint then converts and appends it.
 * Checks that need the whole file, such as the announced frequency count, wait until the lines are
 * read.
 */
#include "touchstone/touchstone_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>
#include <utility>

#include "analysis/value_format.h"
#include "base/text.h"

namespace quorlin {

namespace {

std::string_view TrimLeft(std::string_view text) { return TrimLeadingBlanks(text, kFieldBlanks); }

// 0 for a name that does not say; -1 for an ".sNp" other than 1 and 2.
int PortsFromName(std::string_view fileName) {
  // The folder part is cut off first, so a dot in a folder name is not mistaken for the start of
  // an extension.
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view ext = base.substr(dot + 1);
  if (EqualsNoCase(ext, "s1p")) return 1;
  if (EqualsNoCase(ext, "s2p")) return 2;
  if (ext.size() < 3 || !EqualsNoCase(ext.substr(0, 1), "s") || !EqualsNoCase(ext.substr(ext.size() - 1), "p"))
    return 0;
  // Only digits may stand between the s and the p: ".s4p" gives -1 and is refused, while ".step"
  // gives 0 and leaves the port count to the contents.
  for (std::size_t i = 1; i + 1 < ext.size(); ++i) {
    if (ext[i] < '0' || ext[i] > '9') return 0;
  }
  return -1;
}

// Declared early because KeywordRow holds pointers to its member functions.
class Reader;

// Where a keyword may stand. [Version] opens a 2.0 file; every other keyword
// needs one, and inside [Network Data] only the ends of the data may follow.
enum class KeywordPlace { kFirst, kHeader, kAfterData };

// Ties a keyword to the place it may stand in and to the member that handles it, so Keyword can
// check the place once for all handlers.
struct KeywordRow {
  std::string_view name;  // any case in the file
  KeywordPlace place;
  // name as the file spells it, rest the text after the ]
  bool (Reader::*read)(std::string_view name, std::string_view rest, std::size_t line);
};

// Holds what must be remembered between the lines of one file. It serves a single Run: nothing is
// reset, and the data and error are moved out. fileName_ is a view, so the name must outlive the
// reader.
class Reader {
 public:
  Reader(std::string_view fileName, const TouchstoneLimits& limits) : fileName_(fileName), limits_(limits) {}

  TouchstoneResult Run(std::string_view text) {
    if (const Result<void> size = CheckTextSize(text, fileName_, limits_); !size) {
      error_ = size.failure().text;
      return Failed();
    }
    ports_ = PortsFromName(fileName_);
    // Kept apart from ports_, which a keyword or the first data line may set later; PortsKeyword
    // compares against what the name said.
    namedPorts_ = ports_;
    if (ports_ < 0) return Refuse(0, "only one- and two-port files (.s1p, .s2p) are read");

    TextLines lines(text);
    std::string_view content;
    // Nothing after [End] or the start of noise data is looked at, so text there cannot cause an
    // error.
    while (!noise_ && !ended_ && lines.Next(content)) {
      if (!Line(content, lines.number())) return Failed();
    }
    const std::size_t line = lines.number();

    // Catches a last point cut short by the end of the text, [End] or [Noise Data]. The error
    // names the line where that point began, for example "got 7" of 9 values.
    if (pending_ > 0) return Refuse(pointLine_, ExpectedValues(pending_));
    if (pendingReferences_ > 0) return Refuse(line, "[Reference] gives fewer values than there are ports");
    if (data_.frequencies.empty()) return Refuse(line, "no data points");
    // Only version 2 announces a count; in a version 1 file frequencyCount_ stays 0.
    if (data_.version == 2 && data_.frequencies.size() != frequencyCount_) {
      return Refuse(line, "[Number of Frequencies] says " + CountText(frequencyCount_) + ", the data holds " +
                              CountText(data_.frequencies.size()));
    }
    // Repeated option lines share one notice, however many there are: three repeats name the first
    // and add "(and 2 more)".
    if (repeatedOptions_ > 0) {
      std::string notice = Where(firstRepeatedOption_) + "repeated option line ignored";
      if (repeatedOptions_ > 1) notice += " (and " + CountText(repeatedOptions_ - 1) + " more)";
      data_.notices.push_back(std::move(notice));
    }
    comments_.TellDropped(fileName_, data_.notices);
    TouchstoneResult result;
    result.data = std::move(data_);
    return result;
  }

 private:
  // A refusal with an empty reason leaves just the file and line prefix, which notices use too.
  std::string Where(std::size_t line) const { return Refusal(fileName_, line, ""); }

  // Returns false so that a handler can store the error and stop in one statement.
  bool Fail(std::size_t line, const std::string& reason) {
    error_ = Refusal(fileName_, line, reason);
    return false;
  }
  TouchstoneResult Failed() {
    TouchstoneResult result;
    result.error = std::move(error_);
    return result;
  }
  TouchstoneResult Refuse(std::size_t line, const std::string& reason) {
    Fail(line, reason);
    return Failed();
  }

  // One frequency plus two numbers per parameter: 1 + 2 for one port, 1 + 4 * 2 for two.
  std::size_t ValuesPerPoint() const { return ports_ == 1 ? 3 : 9; }
  std::string ExpectedValues(std::size_t got) const {
    return "expected " + CountText(ValuesPerPoint()) + " values for a " + (ports_ == 1 ? "one" : "two") +
           "-port point, got " + CountText(got);
  }

  // Returns false only on an error; lines that are skipped return true. The order of the tests
  // matters, as each one relies on those before it.
  bool Line(std::string_view content, std::size_t line) {
    const std::string_view body = TrimLeft(content);
    if (body.empty()) return true;
    if (body.front() == '!') {
      comments_.Keep(body.substr(1), line, data_.comments);
      return true;
    }
    // The body does not begin with '!' here, so at least one character remains and front() below
    // is valid.
    const std::string_view withoutComment = body.substr(0, body.find('!'));
    // Inside an information block every line goes to Keyword, which watches for the end of the
    // block. Otherwise its free text would be read as options or data.
    if (inInformation_ || withoutComment.front() == '[') return Keyword(withoutComment, line);
    // Comes before the '#' test: while [Reference] still lacks values, the next plain line must
    // supply them, and an option line there is refused as a bad number.
    if (pendingReferences_ > 0) return References(withoutComment, line);
    if (withoutComment.front() == '#') {
      if (haveOptions_) {
        // Later option lines are counted but not parsed, so the first one stays in force for the
        // whole file.
        if (repeatedOptions_++ == 0) firstRepeatedOption_ = line;
        return true;
      }
      haveOptions_ = true;
      return Options(withoutComment.substr(1), line);
    }
    if (CountFields(withoutComment) == 0) return true;
    // The unit and number format must be known before a value can be converted.
    if (!haveOptions_) return Fail(line, "data before the option line");
    if (data_.version == 2 && !inNetworkData_) return Fail(line, "data before [Network Data]");
    return Data(withoutComment, line);
  }

  // The version 2.0 keywords of one- and two-port files, one row each.
  static const KeywordRow kKeywords[];
  bool Keyword(std::string_view text, std::size_t line);

  bool VersionKeyword(std::string_view, std::string_view rest, std::size_t line) {
    // The version test also refuses a second [Version].
    if (haveOptions_ || data_.version == 2) return Fail(line, "[Version] must come first, before the option line");
    Fields fields(rest);
    const auto value = fields.Next();
    // The text is compared exactly; "2.1" is accepted as well and read by the same rules as "2.0".
    if (!value || (*value != "2.0" && *value != "2.1"))
      return Fail(line, "only Touchstone versions 1 and 2.0 are read, not " + Quoted(value.value_or("")));
    data_.version = 2;
    return true;
  }

  bool PortsKeyword(std::string_view name, std::string_view rest, std::size_t line) {
    std::size_t count = 0;
    if (!WholeNumber(rest, line, name, count)) return false;
    if (count != 1 && count != 2) return Fail(line, "only one- and two-port files are read, not " + CountText(count));
    // A name without a telling extension leaves namedPorts_ at 0, and then the keyword alone
    // decides. A ".s1p" file that says 2 is refused.
    if (namedPorts_ > 0 && static_cast<std::size_t>(namedPorts_) != count)
      return Fail(line, "[Number of Ports] " + CountText(count) + " does not match the file name");
    ports_ = static_cast<int>(count);
    return true;
  }

  bool DataOrderKeyword(std::string_view, std::string_view rest, std::size_t line) {
    Fields fields(rest);
    const auto order = fields.Next();
    // Only noted here; FinishPoint does the swap for each point.
    if (order && *order == "12_21") {
      swapTransmission_ = true;
    } else if (!order || *order != "21_12") {
      return Fail(line, "[Two-Port Data Order] must be 12_21 or 21_12, not " + Quoted(order.value_or("")));
    }
    haveDataOrder_ = true;
    return true;
  }

  bool FrequencyCountKeyword(std::string_view name, std::string_view rest, std::size_t line) {
    if (!WholeNumber(rest, line, name, frequencyCount_)) return false;
    if (frequencyCount_ == 0) return Fail(line, "[Number of Frequencies] must be at least 1");
    // Refuses an oversized file by its announced count, before any data is parsed.
    if (frequencyCount_ > limits_.maxPoints) return Fail(line, "more than " + CountText(limits_.maxPoints) + " points");
    haveFrequencyCount_ = true;
    return true;
  }

  bool ReferenceKeyword(std::string_view, std::string_view rest, std::size_t line) {
    // The port count tells how many reference values to expect.
    if (ports_ <= 0) return Fail(line, "[Reference] before [Number of Ports]");
    pendingReferences_ = static_cast<std::size_t>(ports_);
    referenceLine_ = line;
    // The values may begin on the keyword's own line; any still owed are taken from the lines that
    // follow.
    return References(rest, line);
  }

  bool MatrixFormatKeyword(std::string_view, std::string_view rest, std::size_t line) {
    Fields fields(rest);
    const auto format = fields.Next();
    if (!format || !EqualsNoCase(*format, "Full")) return Fail(line, "only [Matrix Format] Full is read");
    return true;
  }

  // The noise block is skipped, so its size does not matter.
  bool NoiseCountKeyword(std::string_view, std::string_view, std::size_t) { return true; }

  bool BeginInformationKeyword(std::string_view, std::string_view, std::size_t) {
    inInformation_ = true;
    return true;
  }

  bool NetworkDataKeyword(std::string_view, std::string_view, std::size_t line) {
    if (!haveOptions_) return Fail(line, "[Network Data] before the option line");
    // The count may come from the file name or from the keyword. As a version 2 file without
    // either stops here, InferPorts only ever serves version 1 files.
    if (ports_ <= 0) return Fail(line, "[Network Data] before [Number of Ports]");
    if (ports_ == 2 && !haveDataOrder_) return Fail(line, "a two-port file needs [Two-Port Data Order]");
    if (!haveFrequencyCount_) return Fail(line, "[Network Data] before [Number of Frequencies]");
    inNetworkData_ = true;
    return true;
  }

  bool NoiseDataKeyword(std::string_view, std::string_view, std::size_t line) {
    data_.notices.push_back(Where(line) + "noise parameters from this line on ignored");
    noise_ = true;
    return true;
  }

  bool EndKeyword(std::string_view, std::string_view, std::size_t) {
    ended_ = true;
    return true;
  }

  bool WholeNumber(std::string_view text, std::size_t line, std::string_view keyword, std::size_t& out) {
    Fields fields(text);
    const auto value = fields.Next();
    const char* end = value ? value->data() + value->size() : nullptr;
    // The number must fill the only field: "-1" fails because the type is unsigned, "2.0" because
    // parsing stops at the point, and "201 5" because of the second field.
    if (!value || fields.Next() || std::from_chars(value->data(), end, out).ptr != end)
      return Fail(line, "[" + std::string(keyword) + "] needs one whole number");
    return true;
  }

  // The port references, which may run on over the following lines. One
  // reference for the whole file is all the data model holds.
  bool References(std::string_view text, std::size_t line) {
    Fields fields(text);
    while (const auto field = fields.Next()) {
      if (pendingReferences_ == 0) return Fail(line, "[Reference] gives more values than there are ports");
      double ohms = 0.0;
      // Written as !(ohms > 0.0) so that NaN is refused along with zero and negative values.
      if (ParseNumber(*field, ohms) != NumberStatus::kOk || !(ohms > 0.0))
        return Fail(line, "the reference resistance must be a positive number, not " + Quoted(*field));
      // True from the second value on, when z0 already holds the first. With two ports, "50 75"
      // stores 50 and then fails on 75, reported at the line of the keyword.
      if (pendingReferences_ < static_cast<std::size_t>(ports_) && ohms != data_.z0.real)
        return Fail(referenceLine_, "ports with different references are not read");
      data_.z0 = {ohms, 0.0};
      --pendingReferences_;
    }
    return true;
  }

  // Takes the tokens in any order and any case, so "# MHz S DB R 75" and "# r 75 db s mhz" mean
  // the same. An item left out keeps the value data_ started with.
  bool Options(std::string_view text, std::size_t line) {
    bool haveUnit = false, haveParameter = false, haveFormat = false, haveReference = false;
    // Marks an item as seen, or fails if it was seen before.
    const auto once = [&](bool& seen, const char* what) {
      if (seen) return Fail(line, std::string("the option line gives the ") + what + " twice");
      seen = true;
      return true;
    };
    Fields fields(text);
    while (const auto token = fields.Next()) {
      if (const auto unit = ParseTouchstoneUnit(*token)) {
        if (!once(haveUnit, "frequency unit")) return false;
        data_.unit = *unit;
      } else if (const auto format = ParseTouchstoneFormat(*token)) {
        if (!once(haveFormat, "data format")) return false;
        data_.format = *format;
      } else if (EqualsNoCase(*token, "s")) {
        if (!once(haveParameter, "parameter")) return false;
      } else if (EqualsNoCase(*token, "y") || EqualsNoCase(*token, "z") || EqualsNoCase(*token, "h") ||
                 EqualsNoCase(*token, "g")) {
        return Fail(line, "only S-parameter files are read, not " + Quoted(*token));
      } else if (EqualsNoCase(*token, "r")) {
        if (!once(haveReference, "reference resistance")) return false;
        // R consumes the following token as its value, so a number without R in front ends up as
        // an unknown option.
        const auto value = fields.Next();
        if (!value) return Fail(line, "R without a reference resistance");
        double ohms = 0.0;
        if (ParseNumber(*value, ohms) != NumberStatus::kOk || !(ohms > 0.0)) {
          return Fail(line, "the reference resistance must be a positive number, not " + Quoted(*value));
        }
        data_.z0 = {ohms, 0.0};
      } else {
        return Fail(line, "unknown option " + Quoted(*token));
      }
    }
    // Set after the loop, because the unit may stand anywhere on the line or be missing.
    scale_ = TouchstoneUnitScale(data_.unit);
    return true;
  }

  bool Number(std::string_view field, std::size_t line, double& out) {
    const NumberStatus status = ParseNumber(field, out);
    return status == NumberStatus::kOk || Fail(line, NumberProblem(status, field));
  }

  // The first data line decides when the name did not.
  bool InferPorts(std::string_view text, std::size_t line) {
    Fields fields(text);
    std::size_t count = 0;
    while (const auto field = fields.Next()) {
      double value = 0.0;
      if (!Number(*field, line, value)) return false;
      ++count;
    }
    if (count == 3) {
      ports_ = 1;
    } else if (count == 9) {
      ports_ = 2;
    } else {
      return Fail(line, "cannot tell the port count from a first line of " + CountText(count) +
                            " values (3 for one port, 9 for two)");
    }
    data_.notices.push_back(Where(line) + (ports_ == 1 ? "one" : "two") +
                            "-port file, told by the value count of the first point");
    return true;
  }

  // Adds one line's numbers to the current point. A line may continue a point, but it may not
  // finish one and start the next.
  bool Data(std::string_view text, std::size_t line) {
    if (ports_ == 0 && !InferPorts(text, line)) return false;
    data_.ports = ports_;

    const std::size_t needed = ValuesPerPoint();
    const std::size_t onLine = CountFields(text);
    if (pending_ == 0) {
      pointLine_ = line;
      if (onLine > needed) return Fail(line, ExpectedValues(onLine));
    } else if (pending_ + onLine > needed) {
      // A point continued past its values: the one before was short.
      return Fail(pointLine_, ExpectedValues(pending_));
    }

    Fields fields(text);
    while (const auto field = fields.Next()) {
      double value = 0.0;
      if (!Number(*field, line, value)) return false;
      // The first number of a point is its frequency; only this one is scaled to hertz and checked
      // against the previous point.
      if (pending_ == 0) {
        value *= scale_;
        // Tested after scaling, since a finite field can overflow: 1e300 in GHz would be 1e309 Hz.
        if (!std::isfinite(value)) return Fail(line, "frequency out of range: " + Quoted(*field));
        if (value < 0.0) return Fail(line, "negative frequency " + Quoted(*field));
        // An equal frequency is refused too, and so is NaN, for which the comparison is false.
        if (!data_.frequencies.empty() && !(value > data_.frequencies.back())) {
          // Version 1 has no keyword for noise data. In a two-port file, a new row of exactly five
          // values whose frequency does not rise marks its start: after a last point at 6 GHz, the
          // row "1 0.9 0.4 20 0.3" ends the reading. Nothing of the row is stored, so pending_
          // stays 0 and Run sees a complete last point.
          if (ports_ == 2 && onLine == 5) {
            data_.notices.push_back(Where(line) + "noise parameters from this line on ignored");
            noise_ = true;
            return true;
          }
          return Fail(line, "frequency " + Quoted(*field) + " not above the previous point's");
        }
      }
      // Keeps the write below within the nine slots of point_, whatever the counts above came to.
      if (pending_ >= point_.size()) return Fail(line, ExpectedValues(pending_ + 1));
      point_[pending_++] = value;
    }
    // A point still short of values stays in point_ and pending_ for the next line.
    if (pending_ == needed) return FinishPoint();
    return true;
  }

  // Converts the collected numbers and appends them to data_. pending_ is cleared first, so the
  // next data line starts a new point.
  bool FinishPoint() {
    pending_ = 0;
    if (data_.frequencies.size() >= limits_.maxPoints) {
      return Fail(pointLine_, "more than " + CountText(limits_.maxPoints) + " points");
    }
    const std::size_t pairs = data_.ports == 1 ? 1 : kSparamCount;
    if (swapTransmission_ && pairs == 4) {
      // Slots 3 and 4 hold the second pair, 5 and 6 the third. Swapping them puts a 12_21 file
      // into the order S11, S21, S12, S22 that data_ uses.
      std::swap(point_[3], point_[5]);
      std::swap(point_[4], point_[6]);
    }
    std::array<Complex, 4> values{};
    for (std::size_t k = 0; k < pairs; ++k) {
      // Pair k sits in slots 1 + 2k and 2 + 2k, so the second pair (k = 1) is in 3 and 4.
      values[k] = FromValueFormat(point_[1 + 2 * k], point_[2 + 2 * k], data_.format);
      // Finite text can still convert to infinity, as a level of 7000 dB does. The message gives
      // the pair's first column counted from 1: column 4 for k = 1.
      if (!std::isfinite(values[k].real) || !std::isfinite(values[k].imag)) {
        return Fail(pointLine_, "value out of range in column " + CountText(2 + 2 * k));
      }
    }
    // Appended only after every pair has passed, so the frequencies and the parameter slots in use
    // keep the same length.
    data_.frequencies.push_back(point_[0]);
    for (std::size_t k = 0; k < pairs; ++k) data_.sparams[k].push_back(values[k]);
    return true;
  }

  std::string_view fileName_;
  TouchstoneLimits limits_;
  TouchstoneData data_;
  std::string error_;
  // 0 until the file name, [Number of Ports] or the first data line settles it.
  int ports_ = 0;
  bool haveOptions_ = false;
  bool noise_ = false;
  int namedPorts_ = 0;  // what the file name said: 0 nothing, else 1 or 2
  bool ended_ = false;
  bool inNetworkData_ = false;
  bool inInformation_ = false;
  bool haveDataOrder_ = false;
  bool swapTransmission_ = false;  // 12_21: the file gives S12 before S21
  bool haveFrequencyCount_ = false;
  std::size_t frequencyCount_ = 0;
  // Values that [Reference] still owes; Line sends plain lines to References until it is 0.
  std::size_t pendingReferences_ = 0;
  std::size_t referenceLine_ = 0;
  // Hertz per file unit. Options replaces it before any data is accepted.
  double scale_ = 1e9;
  std::size_t repeatedOptions_ = 0;
  std::size_t firstRepeatedOption_ = 0;
  // Initialised from limits_, which therefore has to be declared above it.
  CommentKeeper comments_{limits_.maxComments};
  // The current point as read: the frequency in hertz, then up to four pairs in the file's number
  // format.
  std::array<double, 9> point_{};
  // How many slots of point_ are filled; 0 means that the next number is a frequency.
  std::size_t pending_ = 0;
  std::size_t pointLine_ = 0;
};

// Adding a keyword takes a row here and a member with the same signature. [End Information] has no
// row because Keyword handles it while a block is open.
const KeywordRow Reader::kKeywords[] = {
    {"Version", KeywordPlace::kFirst, &Reader::VersionKeyword},
    {"Number of Ports", KeywordPlace::kHeader, &Reader::PortsKeyword},
    {"Two-Port Data Order", KeywordPlace::kHeader, &Reader::DataOrderKeyword},
    {"Number of Frequencies", KeywordPlace::kHeader, &Reader::FrequencyCountKeyword},
    {"Reference", KeywordPlace::kHeader, &Reader::ReferenceKeyword},
    {"Matrix Format", KeywordPlace::kHeader, &Reader::MatrixFormatKeyword},
    {"Number of Noise Frequencies", KeywordPlace::kHeader, &Reader::NoiseCountKeyword},
    {"Begin Information", KeywordPlace::kHeader, &Reader::BeginInformationKeyword},
    {"Network Data", KeywordPlace::kHeader, &Reader::NetworkDataKeyword},
    {"Noise Data", KeywordPlace::kAfterData, &Reader::NoiseDataKeyword},
    {"End", KeywordPlace::kAfterData, &Reader::EndKeyword},
};

// Finds the keyword, checks that it may stand here and calls its handler with the text after the
// bracket.
bool Reader::Keyword(std::string_view text, std::size_t line) {
  const std::size_t close = text.find(']');
  if (text.front() != '[' || close == std::string_view::npos) {
    if (inInformation_) return true;  // free text of an information block
    return Fail(line, "unterminated keyword " + Quoted(text));
  }
  const std::string_view name = text.substr(1, close - 1);
  if (inInformation_) {
    // Only this name closes the block; any other bracketed text inside it is skipped as free text.
    if (EqualsNoCase(name, "End Information")) inInformation_ = false;
    return true;
  }
  const KeywordRow* row = nullptr;
  for (const KeywordRow& known : kKeywords) {
    if (EqualsNoCase(name, known.name)) {
      row = &known;
      break;
    }
  }
  // A keyword this reader does not know is placed like any other before it is refused.
  const KeywordPlace place = row ? row->place : KeywordPlace::kHeader;
  // The place is checked before the name is known to be valid, so a bracketed line in a version 1
  // file is reported as lacking [Version] 2.0 even if the keyword is unknown.
  if (place != KeywordPlace::kFirst) {
    if (data_.version != 2) return Fail(line, "keyword [" + std::string(name) + "] without [Version] 2.0");
    if (inNetworkData_ && place != KeywordPlace::kAfterData)
      return Fail(line, "keyword [" + std::string(name) + "] inside [Network Data]");
  }
  if (!row) return Fail(line, "keyword [" + std::string(name) + "] is not read");
  return (this->*row->read)(name, text.substr(close + 1), line);
}

}  // namespace

TouchstoneResult ReadTouchstone(std::string_view text, std::string_view fileName, const TouchstoneLimits& limits) {
  return Reader(fileName, limits).Run(text);
}

TouchstoneResult ReadTouchstoneFile(const std::string& path, const TouchstoneLimits& limits) {
  // A file that cannot be read comes back as an ordinary result with error set, just like a parse
  // failure.
  const Result<std::string> read = ReadTextFile(path, limits);
  if (!read) {
    TouchstoneResult result;
    result.error = read.failure().text;
    return result;
  }
  // The path doubles as the file name, so its extension gives the port count and messages name the
  // full path.
  return ReadTouchstone(*read, path, limits);
}

}  // namespace quorlin
