/*
 * Turns a one- or two-port measurement into Touchstone text and passes it on to be written to
 * disk. FormatS2p puts the measurement's header comments in front and leaves the rest to
 * FormatTouchstone, which builds the whole file in one string: comments, option line, then one row
 * per frequency. WriteS2pFile checks the frequencies before it has the text built.
 * FormatTouchstone and WriteTouchstoneFile make no such check, so code that pairs them directly
 * has to call FrequenciesIncrease first.
 */
#include "touchstone/s2p_writer.h"

#include <charconv>
#include <cmath>

#include "analysis/conversions.h"
#include "base/file_replace.h"
#include "base/number_text.h"
#include "base/text.h"
#include "analysis/value_format.h"

namespace quorlin {

namespace {

constexpr std::string_view kEol = "\r\n";

// printf "%0Wd": the sign first, then zeros up to the width.
void PutInt(std::string& out, int value, int width) {
  // The longest int, -2147483648, takes 11 characters.
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // an int always fits
  const char* digits = buf;
  if (*digits == '-') {
    out += '-';
    ++digits;
    // The sign uses up one column of the width: -5 at width 3 becomes "-05".
    --width;
  }
  const auto length = static_cast<int>(end - digits);
  // A number longer than the width is written whole. The test also keeps the difference from going
  // negative before it is cast to an unsigned size.
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(digits, static_cast<std::size_t>(end - digits));
}

std::string_view LowerFormatName(TouchstoneFormat format) {
  switch (format) {
    case TouchstoneFormat::kMagnitudeAngle: return "ma";
    case TouchstoneFormat::kDbAngle: return "db";
    case TouchstoneFormat::kRealImaginary: return "ri";
  }
  return "ma";
}

// Fixed decimals down to 0.1 Hz in every unit, as the default GHz column has.
int FrequencyDecimals(TouchstoneUnit unit) {
  // One step of 0.1 Hz is 0.0001 kHz or 0.0000000001 GHz, hence 4 and 10 decimals.
  switch (unit) {
    case TouchstoneUnit::kHz: return 1;
    case TouchstoneUnit::kKHz: return 4;
    case TouchstoneUnit::kMHz: return 7;
    case TouchstoneUnit::kGHz: return 10;
  }
  return 10;
}


}  // namespace

bool FrequenciesIncrease(const TwoPort& data) {
  for (std::size_t i = 0; i < data.frequencies.size(); ++i) {
    // Has to come before the rounding: llround has no defined result for NaN, infinity or values
    // beyond its range. At the 1e15 limit the tenths reach 1e16, which still fits.
    if (!std::isfinite(data.frequencies[i]) || std::fabs(data.frequencies[i]) > 1e15) return false;
    // Compares whole tenths of a hertz, not the doubles: 100.00 and 100.04 both round to 1000
    // tenths and would print as the same frequency, so they count as not increasing. Empty data
    // and a single finite row pass.
    if (i > 0 && std::llround(data.frequencies[i] * 10) <= std::llround(data.frequencies[i - 1] * 10)) return false;
  }
  return true;
}

std::string MakeDefaultS2pName(const Timestamp& t) {
  return "QVX_S2P_" + FileNameStamp(t) + ".s2p";
}

std::vector<std::string> MeasurementComments(const TwoPort& data, std::string_view userInfo) {
  const Timestamp& t = data.taken;
  std::vector<std::string> comments{"", ""};
  std::string line = "User Info: ";
  line += userInfo;
  line += " ";
  comments.push_back(std::move(line));
  // Month first, zeros filled in: " Date: 07/02/2008  Time: 03:38:55".
  line = " Date: ";
  PutInt(line, t.month, 2);
  line += '/';
  PutInt(line, t.day, 2);
  line += '/';
  PutInt(line, t.year, 4);
  line += "  Time: ";
  PutInt(line, t.hour, 2);
  line += ':';
  PutInt(line, t.minute, 2);
  line += ':';
  PutInt(line, t.second, 2);
  comments.push_back(std::move(line));
  comments.emplace_back("file created with Quorlin " QUORLIN_VERSION);
  comments.emplace_back("!!!!");
  return comments;
}

std::string FormatS2p(const TwoPort& data, std::string_view userInfo, const TouchstoneOptions& options,
                      const std::vector<std::string>& extraComments) {
  std::vector<std::string> comments = MeasurementComments(data, userInfo);
  comments.insert(comments.end(), extraComments.begin(), extraComments.end());
  return FormatTouchstone(comments, data, options);
}

std::string FormatTouchstone(const std::vector<std::string>& comments, const TwoPort& data,
                             const TouchstoneOptions& options) {
  const std::size_t points = data.points();
  // A one-port file takes slot 0 alone; any other port count is written as two ports.
  const std::size_t pairs = data.ports == 1 ? 1 : kSparamCount;
  std::string out;
  // A typical data line is about 100 characters.
  out.reserve(400 + points * (options.digits > 8 ? 240 : 112));

  for (const std::string& comment : comments) {
    out += '!';
    // A line break left in a comment would put its remainder on a line without '!', which a reader
    // would take for data.
    AppendAsOneLine(out, comment);
    out += kEol;
  }
  const bool version2 = options.version == 2;
  // [Version] has to precede the option line, and the other keywords follow it; the reader in this
  // directory refuses a different order.
  if (version2) {
    out += "[Version] 2.0";
    out += kEol;
  }
  out += "# ";
  out += TouchstoneUnitName(options.unit);
  out += " s ";
  out += LowerFormatName(options.format);
  out += " r ";
  // The option line holds one resistance, so only the real part of z0 is written.
  AppendSignificant(out, data.z0.real);
  out += kEol;
  if (version2) {
    out += "[Number of Ports] ";
    out += data.ports == 1 ? '1' : '2';
    out += kEol;
    // Columns S11, S21, S12, S22, as version 1 has them.
    if (data.ports != 1) {
      out += "[Two-Port Data Order] 21_12";
      out += kEol;
    }
    out += "[Number of Frequencies] ";
    out += std::to_string(points);
    out += kEol;
    out += "[Network Data]";
    out += kEol;
  }

  // The default layout keeps the conversion its files have always had.
  const bool partLayout = options == TouchstoneOptions{};
  const int frequencyDecimals = FrequencyDecimals(options.unit);
  const double scale = TouchstoneUnitScale(options.unit);
  for (std::size_t i = 0; i < points; ++i) {
    const double hz = data.frequencies[i];
    // With digits 0 a 300000 Hz point in GHz comes out with ten decimals, 0.0003000000.
    if (options.digits == 0)
      AppendFixed(out, hz * 1.0 / scale, frequencyDecimals, frequencyDecimals + 2, true);
    else
      AppendSignificant(out, hz / scale, FrequencyDigits(options.digits));
    out += '\t';
    for (std::size_t s = 0; s < pairs; ++s) {
      const std::vector<Complex>& slot = data.sparams[s];
      // A missing slot reads like one never measured.
      const Complex value = i < slot.size() ? slot[i] : Complex{};
      // partLayout holds only while every option has its default. Changing just the unit or the
      // version also moves the values to ToValueFormat.
      const Complex pair = partLayout ? ToPolar(value, data.z0) : ToValueFormat(value, options.format);
      for (const double number : {pair.real, pair.imag}) {
        if (options.digits == 0)
          AppendFixed(out, number, 6, 8, true);
        else
          AppendSignificant(out, number, options.digits);
        out += '\t';
      }
    }
    out += kEol;
  }
  if (version2) {
    out += "[End]";
    out += kEol;
  }
  return out;
}

namespace {

bool FrequenciesIncreaseOrSay(const TwoPort& data, const MessageSink& sink) {
  if (FrequenciesIncrease(data)) return true;
  if (sink) sink(MessageKind::kFailure, "error writing file: the frequencies do not increase");
  return false;
}

}  // namespace

bool WriteTouchstoneFile(const std::string& path, const std::string& text, const MessageSink& sink) {
  return WriteWholeFile(path, text, sink);
}

bool WriteS2pFile(const std::string& path, const TwoPort& data, std::string_view userInfo, const MessageSink& sink,
                  const TouchstoneOptions& options, const std::vector<std::string>& extraComments) {
  // Checked before formatting, so a refused measurement leaves an existing file at path untouched.
  if (!FrequenciesIncreaseOrSay(data, sink)) return false;
  return WriteTouchstoneFile(path, FormatS2p(data, userInfo, options, extraComments), sink);
}

}  // namespace quorlin
