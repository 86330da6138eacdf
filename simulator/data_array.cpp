/*
 * Converts between complex points and the bytes of FORM4 text or FORM5 binary arrays.
 * EncodeDataArray writes a whole array, with the block header for FORM5, whereas DecodeInputArray
 * expects the content after that header. DataArrayBytes gives the encoder's size in advance and
 * must change along with it.
 */
#include "simulator/data_array.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "simulator/command_text.h"

namespace quorlin::sim {

namespace {

void AppendField(std::string& out, double value) {
  // A finite number is always 22 characters long (sign, 15 digits, point, E,
  // sign, 3 exponent digits), so its padding goes first without measuring it.
  constexpr std::size_t kFiniteBytes = 22;
  if (std::isfinite(value)) {
    // The field must be at least 22 bytes wide, or this unsigned subtraction wraps round.
    out.append(kForm4FieldBytes - kFiniteBytes, ' ');
    AppendExponentText(out, value);
    return;
  }
  // "NaN" and "+Inf" differ in length, so the text is written first and the blanks are put in
  // front of it, keeping the field right-aligned.
  const std::size_t start = out.size();
  AppendExponentText(out, value);
  out.insert(start, kForm4FieldBytes - (out.size() - start), ' ');
}

// Least significant byte first, into at.
void PutFloat(char* at, double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
}

// Takes the highest byte first, undoing PutFloat's order; bytes must hold at least four.
double ReadFloat(std::string_view bytes) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

std::size_t DataArrayBytes(OutputFormat format, std::size_t points) {
  return format == OutputFormat::kForm4 ? kForm4BytesPerPoint * points : kForm5HeaderBytes + kForm5BytesPerPoint * points;
}

std::string EncodeDataArray(OutputFormat format, const std::vector<Complex>& values) {
  std::string out;
  out.reserve(DataArrayBytes(format, values.size()));
  if (format == OutputFormat::kForm4) {
    for (const Complex& v : values) {
      AppendField(out, v.real);
      out += ',';
      AppendField(out, v.imag);
      out += '\n';
    }
    return out;
  }
  // At most 1601 points, 12 808 bytes: the count fits its two bytes.
  const std::size_t bytes = kForm5BytesPerPoint * values.size();
  out += "#A";
  // The count goes low byte first: 1601 points make 12808 bytes, 0x3208, sent as 0x08 and 0x32.
  out += static_cast<char>(bytes & 0xFFu);
  out += static_cast<char>((bytes >> 8) & 0xFFu);
  out.resize(kForm5HeaderBytes + bytes);
  // Taken after the resize, which may move the buffer.
  char* at = out.data() + kForm5HeaderBytes;
  for (const Complex& v : values) {
    PutFloat(at, v.real);
    PutFloat(at + 4, v.imag);
    at += kForm5BytesPerPoint;
  }
  return out;
}

std::optional<std::vector<Complex>> DecodeInputArray(OutputFormat format, std::string_view data) {
  std::vector<Complex> values;
  if (format == OutputFormat::kForm5) {
    // Only whole points are accepted. Empty data gives an empty list here, while empty FORM4 text
    // is refused.
    if (data.size() % kForm5BytesPerPoint != 0) return std::nullopt;
    for (std::size_t i = 0; i < data.size(); i += kForm5BytesPerPoint)
      values.push_back({ReadFloat(data.substr(i, 4)), ReadFloat(data.substr(i + 4, 4))});
    return values;
  }
  std::vector<double> numbers;
  for (;;) {
    const std::size_t comma = data.find(',');
    const std::string_view field = data.substr(0, comma);
    // ParseNumber would skip leading blanks, so they are refused before it. The empty-field test
    // also catches a trailing comma.
    if (field.empty() || std::any_of(field.begin(), field.end(), [](char c) { return kBlanks.Has(c); }))
      return std::nullopt;
    const std::optional<double> v = ParseNumber(field);
    if (!v) return std::nullopt;
    numbers.push_back(*v);
    if (comma == std::string_view::npos) break;
    data.remove_prefix(comma + 1);
  }
  // "1,0,0.5,-0.25" gives two points, (1, 0) and (0.5, -0.25); "1,0,0.5" leaves a real part
  // without its partner.
  if (numbers.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < numbers.size(); i += 2) values.push_back({numbers[i], numbers[i + 1]});
  return values;
}

}  // namespace quorlin::sim
