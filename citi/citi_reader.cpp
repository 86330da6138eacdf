/*
 * Turns the text of one CITIfile package into frequencies and S-parameters, or into a refusal that
 * names the line. The text is read once, line by line: the current section decides whether a line
 * is a frequency, a segment, an array value or a keyword, and keywords go through a table to their
 * handlers. VAR sets the point count that lists and arrays are measured against, and the DATA
 * lines set the order in which BEGIN ... END arrays are matched. Handlers return false after
 * storing the error, which stops the reading; checks that need the whole file run at the end.
 */
#include "citi/citi_reader.h"

#include <array>
#include <cmath>
#include <utility>

#include "base/text.h"
#include "base/whole_number.h"
#include "citi/citi_grid.h"
#include "citi/citi_writer.h"

namespace quorlin {

namespace {

// Where a line falls: before the package, in its header, inside one of its
// lists or arrays, or between the arrays (after the first BEGIN).
enum class Section { kBeforePackage, kHeader, kVarList, kSegList, kArray, kArrays };

struct FormatRow {
  std::string_view name;
  ValueFormat format;
  bool scalar;  // MAG: one number a point
};
// Names are compared whole and without regard to case, so the order of the rows does not matter
// and MA cannot match the start of MAGANGLE.
constexpr FormatRow kFormats[] = {
    {"RI", ValueFormat::kRealImaginary, false},  {"MAGANGLE", ValueFormat::kMagnitudeAngle, false},
    {"MA", ValueFormat::kMagnitudeAngle, false}, {"DBANGLE", ValueFormat::kDbAngle, false},
    {"DB", ValueFormat::kDbAngle, false},        {"MAG", ValueFormat::kMagnitudeAngle, true},
};

// One DATA line of the header. The arrays carry no names of their own, so the position in the list
// ties a declaration to its values.
struct DeclaredArray {
  std::string name;                   // as the file spells it
  std::optional<SparamIndex> sparam;  // nullopt: an array this reader skips
  ValueFormat format = ValueFormat::kRealImaginary;
  std::size_t line = 0;
};

constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::optional<int> WholeField(std::string_view field) {
  int value = 0;
  if (!ParseWholeNumber(field, value)) return std::nullopt;
  return value;
}

// "year month day hour minute seconds"; the month as a number or its
// English abbreviation, the seconds a number whose fraction is dropped.
std::optional<Timestamp> ParseTime(std::string_view text) {
  Fields fields(text);
  std::array<std::string_view, 6> parts{};
  for (std::string_view& part : parts) {
    const auto field = fields.Next();
    if (!field) return std::nullopt;
    part = *field;
  }
  if (fields.Next()) return std::nullopt;
  Timestamp t;
  std::optional<int> month = WholeField(parts[1]);
  // Tried when the field is not a whole number: "mar" matches index 2 and becomes month 3.
  for (std::size_t m = 0; !month && m < std::size(kMonths); ++m)
    if (EqualsNoCase(parts[1], kMonths[m])) month = static_cast<int>(m) + 1;
  const auto year = WholeField(parts[0]);
  const auto day = WholeField(parts[2]);
  const auto hour = WholeField(parts[3]);
  const auto minute = WholeField(parts[4]);
  // Starts outside the accepted range, so a value that was not set could not pass as a time.
  double seconds = -1;
  if (!year || !month || !day || !hour || !minute || ParseNumber(parts[5], seconds) != NumberStatus::kOk)
    return std::nullopt;
  // Seconds run to below 61, which lets a leap second through; 59.9 is stored as 59. The negated
  // test also turns NaN away.
  if (*year < 0 || *year > 9999 || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour < 0 || *hour > 23 ||
      *minute < 0 || *minute > 59 || !(seconds >= 0 && seconds < 61))
    return std::nullopt;
  t.year = *year;
  t.month = *month;
  t.day = *day;
  t.hour = *hour;
  t.minute = *minute;
  t.second = static_cast<int>(seconds);
  return t;
}

// "S[2,1]" names S21; "S" alone is the one-port files' S[1,1]. -1 for an
// S-parameter of a larger network, nullopt for any other array.
std::optional<SparamIndex> SparamOfName(std::string_view name) {
  if (EqualsNoCase(name, "S")) return kS11;
  // The shortest full name, "S[1,1]", has 6 characters.
  if (name.size() < 6 || !EqualsNoCase(name.substr(0, 2), "S[") || name.back() != ']') return std::nullopt;
  // Cuts off "S[" and "]": for "S[2,1]", 6 - 3 = 3 characters from position 2 give "2,1".
  const std::string_view inside = name.substr(2, name.size() - 3);
  const std::size_t comma = inside.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto row = WholeField(inside.substr(0, comma));
  const auto column = WholeField(inside.substr(comma + 1));
  if (!row || !column || *row < 1 || *column < 1) return std::nullopt;
  // Data turns -1 into a refusal, whereas nullopt makes it skip the array. S[3,1] is thus refused,
  // and S[0,1], caught above, is skipped.
  if (*row > 2 || *column > 2) return -1;
  // Finds the index by comparing with the spelling CitiSparamName gives, so the reader does not
  // depend on the order of the indices.
  for (SparamIndex s = 0; s < kSparamCount; ++s)
    if (CitiSparamName(s) == "S[" + std::to_string(*row) + "," + std::to_string(*column) + "]") return s;
  return std::nullopt;
}

class CitiReader;

// Ties a keyword to the member function that reads it. The handlers share one signature, so those
// that need no text or line number leave the parameter unnamed.
struct KeywordRow {
  std::string_view name;  // any case in the file
  bool headerOnly;        // refused once the data arrays began
  // rest: the text after the keyword, its blanks kept
  bool (CitiReader::*read)(std::string_view rest, std::size_t line);
};

// Holds the state of one reading. An object serves for a single Run, because the result is moved
// out and the section and counters are not reset.
class CitiReader {
 public:
  CitiReader(std::string_view fileName, const ReadLimits& limits) : fileName_(fileName), limits_(limits) {}

  Result<CitiData> Run(std::string_view text) {
    // Checked before any line is read, so an oversized text costs no parsing.
    if (const Result<void> size = CheckTextSize(text, fileName_, limits_); !size) return size.failure();
    TextLines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
      if (!Line(line, lines.number())) return Failure{error_};
    }
    if (!Finish(lines.number())) return Failure{error_};
    return std::move(data_);
  }

 private:
  static const KeywordRow kKeywords[];

  // Returns false so that a handler can store the reason and stop in one statement, return
  // Fail(...).
  bool Fail(std::size_t line, const std::string& reason) {
    error_ = Refusal(fileName_, line, reason);
    return false;
  }

  // For things worth telling that do not stop the reading, unlike Fail.
  void Notice(std::size_t line, const std::string& text) { data_.notices.push_back(Refusal(fileName_, line, text)); }

  bool Line(std::string_view raw, std::size_t line) {
    // Two views of the line: body has the blanks at both ends removed and decides what the line
    // is, while left keeps the trailing ones for comments and keyword texts.
    const std::string_view left = TrimLeadingBlanks(raw, kFieldBlanks);
    const std::string_view body = TrimBlanks(left, kFieldBlanks);
    if (body.empty()) return true;
    // A waiting legend is settled before the next line with text is handled, so it lands among the
    // comments in file order. Blank lines leave it waiting, and so does a CONSTANT line, whose
    // handler decides.
    if (legendLine_ != 0 && !(body.size() >= 8 && EqualsNoCase(body.substr(0, 8), "CONSTANT"))) KeepLegend();
    // Comments are taken before the section is looked at, so they may stand anywhere, even ahead
    // of CITIFILE or between the values of an array.
    if (body.front() == '!') {
      Comment(left.substr(1), line);
      return true;
    }
    std::size_t wordEnd = 0;
    while (wordEnd < body.size() && !kFieldBlanks.Has(body[wordEnd])) ++wordEnd;
    const std::string_view word = body.substr(0, wordEnd);
    const std::string_view rest = left.substr(wordEnd);
    // Inside a list or an array each line is dealt with here and returns, so a keyword there is
    // not looked up in the table: a NAME line in a VAR_LIST is refused as a frequency. The other
    // sections fall out of the switch to the keywords.
    switch (section_) {
      case Section::kVarList:
        if (EqualsNoCase(word, "VAR_LIST_END")) return EndVarList(line);
        return ListedFrequency(body, line);
      case Section::kSegList:
        if (EqualsNoCase(word, "SEG_LIST_END")) return EndSegList(line);
        if (EqualsNoCase(word, "SEG")) return Segment(rest, line);
        return Fail(line, "expected SEG or SEG_LIST_END in the SEG_LIST, not " + Quoted(word));
      case Section::kArray:
        if (EqualsNoCase(word, "END")) return EndArray(line);
        return ArrayValue(body, line);
      case Section::kBeforePackage:
        if (!EqualsNoCase(word, "CITIFILE"))
          return Fail(line, "not a CITIfile: the first keyword must be CITIFILE, not " + Quoted(word));
        break;
      case Section::kHeader:
      case Section::kArrays: break;
    }
    // Device lines (#NA ...) belong to the instrument that wrote them.
    if (word.front() == '#') return true;
    return Keyword(word, rest, line);
  }

  bool Keyword(std::string_view word, std::string_view rest, std::size_t line);

  void Comment(std::string_view text, std::size_t line) { comments_.Keep(text, line, data_.comments); }

  // Stays allowed after the header in the keyword table so that a second package gets this message
  // and not the general one about late keywords.
  bool Citifile(std::string_view rest, std::size_t line) {
    if (section_ != Section::kBeforePackage)
      return Fail(line, "a second package (CITIFILE) is not read: one network a file");
    Fields fields(rest);
    const auto version = fields.Next();
    // The first four characters decide, so A.01.00 and A.01.01 both pass; the full revision is
    // kept in the result.
    if (!version || version->size() < 4 || !EqualsNoCase(version->substr(0, 4), "A.01"))
      return Fail(line, "only CITIfile revisions A.01.xx are read, not " + Quoted(version.value_or("")));
    data_.version = std::string(*version);
    section_ = Section::kHeader;
    return true;
  }

  bool Name(std::string_view rest, std::size_t) {
    data_.name = std::string(TrimBlanks(rest, kFieldBlanks));
    return true;
  }

  bool CommentKeyword(std::string_view rest, std::size_t line) {
    // One blank separates the keyword from the text, which keeps the rest.
    if (!rest.empty()) rest.remove_prefix(1);
    Fields legend(rest);
    // Stays true when the six words come in this order; the test after the loop also requires that
    // nothing follows them.
    bool isLegend = true;
    for (const std::string_view word : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECONDS"}) {
      const auto field = legend.Next();
      isLegend = isLegend && field && EqualsNoCase(*field, word);
    }
    // The legend written before CONSTANT TIME says nothing of its own; it
    // is a comment only when no such line follows.
    if (isLegend && !legend.Next()) {
      // Kept as a view into the text being read, which has to outlive the reader.
      legend_ = rest;
      legendLine_ = line;
      return true;
    }
    Comment(rest, line);
    return true;
  }

  // A legend that no CONSTANT TIME followed, kept in its place.
  void KeepLegend() {
    if (legendLine_ == 0) return;
    // Filed under the line where the legend stood, not the one that settled it.
    Comment(legend_, legendLine_);
    legendLine_ = 0;
  }

  // A time that cannot be parsed leaves data_.time empty and does not refuse the file; the line
  // itself is still kept as a constant. Of several TIME lines the last one counts.
  bool Constant(std::string_view rest, std::size_t) {
    const std::string_view text = TrimBlanks(rest, kFieldBlanks);
    Fields fields(text);
    const auto name = fields.Next();
    if (name && EqualsNoCase(*name, "TIME")) {
      data_.time = ParseTime(text.substr(name->size()));
      // The legend belongs to this line and is dropped, so it does not turn up among the comments.
      legendLine_ = 0;
    }
    // Lines past the limit are not stored, but a TIME among them has already been read above.
    if (data_.constants.size() < limits_.maxComments) data_.constants.emplace_back(text);
    return true;
  }

  // Fixes points_, which the later checks and reservations rely on; it is therefore bounded by the
  // limits here, before anything is reserved.
  bool Var(std::string_view rest, std::size_t line) {
    if (haveVar_) return Fail(line, "a second VAR: only one independent variable (the frequency) is read");
    Fields fields(rest);
    const auto name = fields.Next();
    const auto format = fields.Next();
    const auto count = fields.Next();
    if (!name || !format || !count || fields.Next()) return Fail(line, "VAR needs a name, a format and a count");
    if (!EqualsNoCase(*name, "FREQ")) return Fail(line, "only frequency data (VAR FREQ) is read, not " + Quoted(*name));
    if (!EqualsNoCase(*format, "MAG")) return Fail(line, "VAR FREQ must be MAG, not " + Quoted(*format));
    std::size_t points = 0;
    if (!ParseWholeNumber(*count, points) || points == 0)
      return Fail(line, "the point count must be a whole number from 1, not " + Quoted(*count));
    if (points > limits_.maxPoints) return Fail(line, "more than " + CountText(limits_.maxPoints) + " points");
    points_ = points;
    haveVar_ = true;
    // Remembered so that Finish can point at the VAR when no frequency list follows it.
    varLine_ = line;
    return true;
  }

  bool Data(std::string_view rest, std::size_t line) {
    Fields fields(rest);
    const auto name = fields.Next();
    const auto format = fields.Next();
    if (!name || !format || fields.Next()) return Fail(line, "DATA needs a name and a format");
    // Skipped arrays count towards this limit too, since they take a place in the list.
    if (arrays_.size() >= kMaxCitiArrays) return Fail(line, "more than " + CountText(kMaxCitiArrays) + " DATA arrays");
    const FormatRow* row = nullptr;
    for (const FormatRow& known : kFormats)
      if (EqualsNoCase(*format, known.name)) row = &known;
    if (!row) return Fail(line, "unknown data format " + Quoted(*format) + " (RI, MAGANGLE, DBANGLE or MAG)");
    DeclaredArray array{std::string(*name), SparamOfName(*name), row->format, line};
    // An empty optional does not equal -1, so this catches networks with more than two ports and
    // lets other arrays through.
    if (array.sparam == -1)
      return Fail(line, "only one- and two-port networks are read, not " + Quoted(*name));
    if (array.sparam) {
      // Refused for S-parameters alone: an array that is going to be skipped may be MAG, as its
      // values are not parsed.
      if (row->scalar) return Fail(line, Quoted(*name) + " in MAG has no phase: S-parameters are read as pairs");
      // Compares the index and not the spelling, so "S" and "S[1,1]" in one file clash.
      for (const DeclaredArray& other : arrays_)
        if (other.sparam == array.sparam) return Fail(line, "a second array for " + Quoted(*name));
    } else {
      Notice(line, "array " + Quoted(*name) + " skipped: only S-parameters are read");
    }
    // Skipped arrays are stored as well. Left out, the BEGIN blocks after them would be matched
    // with the wrong DATA lines.
    arrays_.push_back(std::move(array));
    return true;
  }

  // Shared gate of both list kinds. listLine_ is not cleared when a list ends, so a file gets one
  // list, be it a VAR_LIST or a SEG_LIST.
  bool NeedVar(std::string_view what, std::size_t line) {
    if (!haveVar_) return Fail(line, std::string(what) + " before VAR");
    if (listLine_ != 0) return Fail(line, "a second frequency list (the first began on line " + CountText(listLine_) + ")");
    listLine_ = line;
    data_.frequencies.reserve(points_);
    return true;
  }

  bool BeginVarList(std::string_view, std::size_t line) {
    if (!NeedVar("VAR_LIST_BEGIN", line)) return false;
    section_ = Section::kVarList;
    return true;
  }

  bool BeginSegList(std::string_view, std::size_t line) {
    if (!NeedVar("SEG_LIST_BEGIN", line)) return false;
    section_ = Section::kSegList;
    data_.segments = true;
    return true;
  }

  // Both list kinds add their points through here, so the result is never longer than points_ and
  // strictly ascending. A repeated frequency is refused, also where one segment starts at the stop
  // of the one before.
  bool Frequency(double hz, std::string_view field, std::size_t line) {
    if (data_.frequencies.size() >= points_)
      return Fail(line, "more frequencies than VAR FREQ's " + CountText(points_));
    if (hz < 0) return Fail(line, "negative frequency " + Quoted(field));
    if (!data_.frequencies.empty() && !(hz > data_.frequencies.back()))
      return Fail(line, "frequency " + Quoted(field) + " not above the previous one");
    data_.frequencies.push_back(hz);
    return true;
  }

  bool ListedFrequency(std::string_view body, std::size_t line) {
    double hz = 0;
    if (CountFields(body) != 1) return Fail(line, "expected one frequency, got " + Quoted(body));
    const NumberStatus status = ParseNumber(body, hz);
    if (status != NumberStatus::kOk) return Fail(line, NumberProblem(status, body));
    return Frequency(hz, body, line);
  }

  // Expands a segment into its points at once: 0 to 1000 with 5 points adds 0, 250, 500, 750 and
  // 1000. A count of 1 gives the start alone, and a stop below the start is refused at the second
  // point.
  bool Segment(std::string_view rest, std::size_t line) {
    Fields fields(rest);
    const auto start = fields.Next();
    const auto stop = fields.Next();
    const auto count = fields.Next();
    if (!start || !stop || !count || fields.Next()) return Fail(line, "SEG needs a start, a stop and a point count");
    double first = 0, last = 0;
    // Pairs each field with its target, so the message quotes the number that failed.
    for (const auto& [field, value] : {std::pair{*start, &first}, std::pair{*stop, &last}}) {
      const NumberStatus status = ParseNumber(field, *value);
      if (status != NumberStatus::kOk) return Fail(line, NumberProblem(status, field));
    }
    std::size_t n = 0;
    if (!ParseWholeNumber(*count, n) || n == 0)
      return Fail(line, "the segment's point count must be a whole number from 1, not " + Quoted(*count));
    // The subtraction cannot wrap, because Frequency holds the list to points_ at most. With 201
    // points declared and 101 read, 100 are left and a segment of 101 is refused before any of it
    // is added.
    if (n > points_ - data_.frequencies.size())
      return Fail(line, "the segments hold more points than VAR FREQ's " + CountText(points_));
    for (std::size_t i = 0; i < n; ++i) {
      const double hz = SegmentPoint(first, last, n, i);
      if (!std::isfinite(hz)) return Fail(line, "frequency out of range in the segment");
      // The computed points do not appear in the file, so a refusal quotes the segment's start for
      // the first point and its stop for the rest.
      if (!Frequency(hz, i == 0 ? *start : *stop, line)) return false;
    }
    return true;
  }

  bool ListComplete(std::string_view list, std::size_t line) {
    // Back to the header and not on to the arrays: more header keywords, such as DATA, may follow
    // the list.
    section_ = Section::kHeader;
    if (data_.frequencies.size() == points_) return true;
    return Fail(line, std::string(list) + " holds " + CountText(data_.frequencies.size()) + " frequencies, VAR FREQ says " +
                          CountText(points_));
  }
  bool EndVarList(std::size_t line) { return ListComplete("the VAR_LIST", line); }
  bool EndSegList(std::size_t line) { return ListComplete("the SEG_LIST", line); }

  // Opens the values of the next declaration in order: the third BEGIN belongs to the third DATA
  // line, whatever that line names.
  bool Begin(std::string_view, std::size_t line) {
    if (listLine_ == 0) return Fail(line, "BEGIN before the frequencies (VAR_LIST_BEGIN or SEG_LIST_BEGIN)");
    if (read_ >= arrays_.size()) return Fail(line, "more data arrays than DATA lines (" + CountText(arrays_.size()) + ")");
    // The port count is settled at the first BEGIN, because DATA is refused from then on and the
    // declarations are complete.
    if (read_ == 0 && !Ports(line)) return false;
    const DeclaredArray& array = arrays_[read_];
    if (array.sparam) data_.sparams[static_cast<std::size_t>(*array.sparam)].reserve(points_);
    section_ = Section::kArray;
    arrayLine_ = line;
    // Starts the count afresh for this array; EndArray compares it with points_.
    values_ = 0;
    return true;
  }

  bool ArrayValue(std::string_view body, std::size_t line) {
    // Tested before the value is counted, so a missing END is reported at the first line too many,
    // which may be the END's successor.
    if (values_ >= points_) return Fail(line, "more values than VAR FREQ's " + CountText(points_) + " (END missing?)");
    ++values_;
    const DeclaredArray& array = arrays_[read_];
    // Skipped values are not parsed, so a one-number MAG line passes here without a comma.
    if (!array.sparam) return true;  // skipped: only counted
    const std::size_t comma = body.find(',');
    if (comma == std::string_view::npos) return Fail(line, "expected two numbers separated by ',', got " + Quoted(body));
    const std::string_view a = TrimBlanks(body.substr(0, comma), kFieldBlanks);
    const std::string_view b = TrimBlanks(body.substr(comma + 1), kFieldBlanks);
    double first = 0, second = 0;
    for (const auto& [field, value] : {std::pair{a, &first}, std::pair{b, &second}}) {
      const NumberStatus status = ParseNumber(field, *value);
      if (status != NumberStatus::kOk) return Fail(line, NumberProblem(status, field));
    }
    const Complex value = FromValueFormat(first, second, array.format);
    // Both numbers can be finite and the converted value still not be: 10000 dB is a plain number,
    // but its linear magnitude overflows a double.
    if (!std::isfinite(value.real) || !std::isfinite(value.imag)) return Fail(line, "value out of range");
    data_.sparams[static_cast<std::size_t>(*array.sparam)].push_back(value);
    return true;
  }

  bool EndArray(std::size_t line) {
    if (values_ != points_) {
      return Fail(line, "the array " + Quoted(arrays_[read_].name) + " begun on line " + CountText(arrayLine_) +
                            " holds " + CountText(values_) + " values, VAR FREQ says " + CountText(points_));
    }
    // Moves on to the next declaration. Line numbers and values of the finished array are no
    // longer needed.
    ++read_;
    section_ = Section::kArrays;
    return true;
  }

  // Line handles END, SEG and the list ends inside their own sections, so the table reaches these
  // three handlers when the opening keyword is absent or the block is already closed.
  bool StrayEnd(std::string_view, std::size_t line) { return Fail(line, "END without BEGIN"); }
  bool StrayListEnd(std::string_view, std::size_t line) { return Fail(line, "a list end without its begin"); }
  bool StraySegment(std::string_view, std::size_t line) { return Fail(line, "SEG outside SEG_LIST_BEGIN ... SEG_LIST_END"); }

  // The S-parameter arrays the header declares decide the port count.
  bool Ports(std::size_t line) {
    std::array<bool, kSparamCount> have{};
    std::size_t count = 0;
    bool first = true;
    for (const DeclaredArray& array : arrays_) {
      if (!array.sparam) continue;
      have[static_cast<std::size_t>(*array.sparam)] = true;
      ++count;
      // The first S-parameter array sets the format reported for the file; a later one that
      // differs sets mixedFormats. The values are converted by their own array's format either
      // way.
      if (first) data_.format = array.format;
      data_.mixedFormats = data_.mixedFormats || array.format != data_.format;
      first = false;
    }
    if (count == 0) return Fail(line, "no S-parameter arrays (DATA S[1,1] RI ...)");
    // A single array counts as a one-port when it is S11. A lone S21 goes on to the two-port check
    // and is refused with the three others named as missing.
    if (count == 1 && have[kS11]) {
      data_.ports = 1;
      return true;
    }
    std::string missing;
    for (SparamIndex s = 0; s < kSparamCount; ++s) {
      if (have[static_cast<std::size_t>(s)]) continue;
      if (!missing.empty()) missing += ", ";
      missing += CitiSparamName(s);
    }
    if (!missing.empty())
      return Fail(line, "a two-port network needs all four S-parameters; missing " + missing);
    data_.ports = 2;
    return true;
  }

  // Checks what cannot be known before the text ends. An open block comes first, as it would
  // otherwise show up as a less telling error, and is reported where it began.
  bool Finish(std::size_t line) {
    // A legend in the last lines has no further line to settle it, so it is kept as a comment
    // here.
    KeepLegend();
    switch (section_) {
      case Section::kBeforePackage: return Fail(0, "not a CITIfile: no CITIFILE line");
      case Section::kVarList: return Fail(listLine_, "the file ends inside the VAR_LIST begun here");
      case Section::kSegList: return Fail(listLine_, "the file ends inside the SEG_LIST begun here");
      case Section::kArray: return Fail(arrayLine_, "the file ends inside the array begun here");
      case Section::kHeader:
      case Section::kArrays: break;
    }
    if (!haveVar_) return Fail(line, "no VAR FREQ line");
    if (listLine_ == 0) return Fail(varLine_, "no frequencies (VAR_LIST_BEGIN or SEG_LIST_BEGIN) for this VAR");
    if (arrays_.empty()) return Fail(line, "no DATA arrays");
    // Arrays are completed in declaration order, so read_ is the index of the first one without
    // values.
    if (read_ < arrays_.size())
      return Fail(arrays_[read_].line, "DATA " + arrays_[read_].name + " has no BEGIN ... END array");
    // One notice covers them all: with three ignored keywords it names the first and adds "(and 2
    // more)".
    if (ignoredKeywords_ > 0) {
      std::string notice = "keyword " + Quoted(ignoredKeyword_) + " ignored";
      if (ignoredKeywords_ > 1) notice += " (and " + CountText(ignoredKeywords_ - 1) + " more)";
      Notice(firstIgnoredKeyword_, notice);
    }
    comments_.TellDropped(fileName_, data_.notices);
    return true;
  }

  // Like the other string_view members, this refers to the caller's memory; the result holds its
  // own copies of the name, the version and the constants.
  std::string_view fileName_;
  ReadLimits limits_;
  CitiData data_;
  std::string error_;
  Section section_ = Section::kBeforePackage;
  bool haveVar_ = false;
  std::size_t varLine_ = 0;
  // 0 until VAR is read, and at least 1 afterwards.
  std::size_t points_ = 0;
  std::size_t listLine_ = 0;  // where the frequency list began; 0 before it
  std::vector<DeclaredArray> arrays_;
  std::size_t read_ = 0;  // arrays complete
  std::size_t arrayLine_ = 0;
  std::size_t values_ = 0;  // in the array being read
  std::size_t ignoredKeywords_ = 0;
  std::size_t firstIgnoredKeyword_ = 0;
  std::string_view ignoredKeyword_;
  CommentKeeper comments_{limits_.maxComments};
  std::string_view legend_;    // a COMMENT legend waiting for its CONSTANT TIME
  std::size_t legendLine_ = 0;  // 0: none waiting
};

// Keywords are matched whole, so VAR does not catch VAR_LIST_BEGIN and the rows may stand in any
// order. CONSTANT and COMMENT are allowed between arrays; the rows marked true are tied to the
// header.
const KeywordRow CitiReader::kKeywords[] = {
    {"CITIFILE", false, &CitiReader::Citifile},
    {"NAME", true, &CitiReader::Name},
    {"VAR", true, &CitiReader::Var},
    {"DATA", true, &CitiReader::Data},
    {"CONSTANT", false, &CitiReader::Constant},
    {"COMMENT", false, &CitiReader::CommentKeyword},
    {"VAR_LIST_BEGIN", true, &CitiReader::BeginVarList},
    {"SEG_LIST_BEGIN", true, &CitiReader::BeginSegList},
    {"BEGIN", false, &CitiReader::Begin},
    {"END", false, &CitiReader::StrayEnd},
    {"VAR_LIST_END", false, &CitiReader::StrayListEnd},
    {"SEG_LIST_END", false, &CitiReader::StrayListEnd},
    {"SEG", false, &CitiReader::StraySegment},
};

bool CitiReader::Keyword(std::string_view word, std::string_view rest, std::size_t line) {
  for (const KeywordRow& row : kKeywords) {
    if (!EqualsNoCase(word, row.name)) continue;
    // No test for the time before the package is needed, since Line lets nothing but CITIFILE
    // through there.
    if (row.headerOnly && section_ == Section::kArrays)
      return Fail(line, std::string(row.name) + " after the data arrays began");
    return (this->*row.read)(rest, line);
  }
  // The format asks readers to pass over keywords they do not know.
  if (ignoredKeywords_++ == 0) {
    // The first ignored keyword and its line are kept for Finish; later ones merely raise the
    // count.
    firstIgnoredKeyword_ = line;
    ignoredKeyword_ = word;
  }
  return true;
}

}  // namespace

Result<CitiData> ReadCiti(std::string_view text, std::string_view fileName, const ReadLimits& limits) {
  return CitiReader(fileName, limits).Run(text);
}

// The text lives in this function until ReadCiti returns, which keeps the reader's views into it
// valid. The path doubles as the file name in messages.
Result<CitiData> ReadCitiFile(const std::string& path, const ReadLimits& limits) {
  const Result<std::string> text = ReadTextFile(path, limits);
  if (!text) return text.failure();
  return ReadCiti(*text, path, limits);
}

// The first line with text decides by its first word, in any case of letters; the revision after
// it is left to the reader. An empty or blank text gives false.
bool LooksLikeCiti(std::string_view text) {
  TextLines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const std::string_view body = TrimBlanks(line, kFieldBlanks);
    if (body.empty()) continue;
    Fields fields(body);
    return EqualsNoCase(fields.Next().value_or(""), "CITIFILE");
  }
  return false;
}

}  // namespace quorlin
