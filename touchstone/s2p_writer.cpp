#include "touchstone/s2p_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/conversions.h"
#include "base/file_replace.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

constexpr std::string_view kEol = "\r\n";

// printf "%0Wd": the sign first, then zeros up to the width.
void PutInt(std::string& out, int value, int width) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // an int always fits
  const char* digits = buf;
  if (*digits == '-') {
    out += '-';
    ++digits;
    --width;
  }
  const auto length = static_cast<int>(end - digits);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// A line break inside a comment (the user's text, an identification) would
// start a line Touchstone readers take for data.
void PutCommentText(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                  [](char c) { return c == '\r' || c == '\n'; }, ' ');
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
  switch (unit) {
    case TouchstoneUnit::kHz: return 1;
    case TouchstoneUnit::kKHz: return 4;
    case TouchstoneUnit::kMHz: return 7;
    case TouchstoneUnit::kGHz: return 10;
  }
  return 10;
}

// Fewer digits would merge neighbouring points of a fine grid, and the file
// could no longer be read.
constexpr int kMinFrequencyDigits = 12;

// printf's "%.Ng": N significant digits, exponent form only for very small or large values.
void PutSignificant(std::string& out, double value, int digits) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  out.append(buf, result.ptr);
}

// The shortest text that reads back as the same double.
void PutShortest(std::string& out, double value) {
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

// One value in the chosen format's pair: (magnitude, degrees), (dB, degrees)
// or (real, imaginary), with the exact pi.
Complex InFormat(Complex value, TouchstoneFormat format) {
  if (format == TouchstoneFormat::kRealImaginary) return value;
  const double magnitude = std::hypot(value.real, value.imag);
  const double degrees = AngleDegrees(value);
  if (format == TouchstoneFormat::kMagnitudeAngle) return {magnitude, degrees};
  return {Decibels(magnitude, kZeroMagnitudeDb), degrees};
}

}  // namespace

bool FrequenciesIncrease(const TwoPort& data) {
  for (std::size_t i = 0; i < data.frequencies.size(); ++i) {
    if (!std::isfinite(data.frequencies[i]) || std::fabs(data.frequencies[i]) > 1e15) return false;
    if (i > 0 && std::llround(data.frequencies[i] * 10) <= std::llround(data.frequencies[i - 1] * 10)) return false;
  }
  return true;
}

std::string MakeDefaultS2pName(const Timestamp& t) {
  return "QVX_S2P_" + FileNameStamp(t) + ".s2p";
}

std::string FormatS2p(const TwoPort& data, std::string_view userInfo, const TouchstoneOptions& options,
                      const std::vector<std::string>& extraComments) {
  const Timestamp& t = data.taken;
  std::vector<std::string> comments{"", ""};
  std::string line = "User Info: ";
  line += userInfo;
  line += " ";
  comments.push_back(std::move(line));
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
  comments.insert(comments.end(), extraComments.begin(), extraComments.end());
  return FormatTouchstone(comments, data, options);
}

std::string FormatTouchstone(const std::vector<std::string>& comments, const TwoPort& data,
                             const TouchstoneOptions& options) {
  const std::size_t points = data.points();
  const std::size_t pairs = data.ports == 1 ? 1 : kSparamCount;
  std::string out;
  // A typical data line is about 100 characters.
  out.reserve(400 + points * (options.digits > 8 ? 240 : 112));

  for (const std::string& comment : comments) {
    out += '!';
    PutCommentText(out, comment);
    out += kEol;
  }
  const bool version2 = options.version == 2;
  if (version2) {
    out += "[Version] 2.0";
    out += kEol;
  }
  out += "# ";
  out += TouchstoneUnitName(options.unit);
  out += " s ";
  out += LowerFormatName(options.format);
  out += " r ";
  PutShortest(out, data.z0.real);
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
    if (options.digits == 0)
      AppendFixed(out, hz * 1.0 / scale, frequencyDecimals, frequencyDecimals + 2, true);
    else
      PutSignificant(out, hz / scale, std::max(options.digits, kMinFrequencyDigits));
    out += '\t';
    for (std::size_t s = 0; s < pairs; ++s) {
      const std::vector<Complex>& slot = data.sparams[s];
      // A missing slot reads like one never measured.
      const Complex value = i < slot.size() ? slot[i] : Complex{};
      const Complex pair = partLayout ? ToPolar(value, data.z0) : InFormat(value, options.format);
      for (const double number : {pair.real, pair.imag}) {
        if (options.digits == 0)
          AppendFixed(out, number, 6, 8, true);
        else
          PutSignificant(out, number, options.digits);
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
  if (!FrequenciesIncreaseOrSay(data, sink)) return false;
  return WriteTouchstoneFile(path, FormatS2p(data, userInfo, options, extraComments), sink);
}

bool WriteFreshS2pFile(std::string& path, const TwoPort& data, std::string_view userInfo, const MessageSink& sink,
                       const TouchstoneOptions& options, const std::vector<std::string>& extraComments) {
  if (!FrequenciesIncreaseOrSay(data, sink)) return false;
  return ReportFileWrite(CreateFreshFile(path, FormatS2p(data, userInfo, options, extraComments)), sink);
}

}  // namespace quorlin
