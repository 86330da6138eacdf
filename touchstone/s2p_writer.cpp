#include "touchstone/s2p_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/conversions.h"
#include "base/number_text.h"
#include "touchstone/file_replace.h"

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

// A line break inside the user text would start a line Touchstone readers
// take for data.
void PutUserInfo(std::string& out, std::string_view userInfo) {
  const std::size_t start = out.size();
  out.append(userInfo);
  std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                  [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

// Touchstone readers refuse a file whose rows, as written (0.1 Hz steps),
// do not increase.
bool FrequenciesIncrease(const TwoPortData& data) {
  if (data.frequencies == nullptr) return data.numPoints <= 1;
  for (int i = 0; i < data.numPoints; ++i) {
    if (!std::isfinite(data.frequencies[i]) || std::fabs(data.frequencies[i]) > 1e15) return false;
    if (i > 0 && std::llround(data.frequencies[i] * 10) <= std::llround(data.frequencies[i - 1] * 10)) return false;
  }
  return true;
}

}  // namespace

std::string MakeDefaultS2pName(const Timestamp& t) {
  std::string name = "QVX_S2P_";
  PutInt(name, t.month, 2);
  PutInt(name, t.day, 2);
  PutInt(name, t.year, 4);
  name += '_';
  PutInt(name, t.hour, 2);
  PutInt(name, t.minute, 2);
  PutInt(name, t.second, 2);
  name += ".s2p";
  return name;
}

std::string FormatS2p(const Timestamp& t, std::string_view userInfo, const TwoPortData& data) {
  const std::size_t points = data.numPoints > 0 ? static_cast<std::size_t>(data.numPoints) : 0;
  std::string out;
  // A typical data line is about 100 characters.
  out.reserve(200 + userInfo.size() + points * 112);

  out += "!";
  out += kEol;
  out += "!";
  out += kEol;
  out += "!User Info: ";
  PutUserInfo(out, userInfo);
  out += " ";
  out += kEol;
  out += "! Date: ";
  PutInt(out, t.month, 2);
  out += '/';
  PutInt(out, t.day, 2);
  out += '/';
  PutInt(out, t.year, 4);
  out += "  Time: ";
  PutInt(out, t.hour, 2);
  out += ':';
  PutInt(out, t.minute, 2);
  out += ':';
  PutInt(out, t.second, 2);
  out += kEol;
  out += "!file created with Quorlin " QUORLIN_VERSION;
  out += kEol;
  out += "!!!!!";
  out += kEol;
  out += "# GHz s ma r 50";
  out += kEol;

  for (std::size_t i = 0; i < points; ++i) {
    const double hz = data.frequencies != nullptr ? data.frequencies[i] : 0.0;
    AppendFixed(out, hz * 1.0 / 1e9, 10, 12, true);
    out += '\t';
    for (const Complex* slot : data.sparams) {
      // A missing slot reads like one never measured.
      const Complex polar = ToPolar(slot != nullptr ? slot[i] : Complex{}, data.z0);
      AppendFixed(out, polar.real, 6, 8, true);
      out += '\t';
      AppendFixed(out, polar.imag, 6, 8, true);
      out += '\t';
    }
    out += kEol;
  }
  return out;
}

bool WriteS2pFile(const std::string& path, const Timestamp& timestamp, std::string_view userInfo,
                  const TwoPortData& data, const MessageSink& sink) {
  if (!FrequenciesIncrease(data)) {
    if (sink) sink(MessageKind::kFailure, "error writing file: the frequencies do not increase");
    return false;
  }
  return WriteWholeFile(path, FormatS2p(timestamp, userInfo, data), sink);
}

}  // namespace quorlin
