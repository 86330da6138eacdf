#include "simulator/data_array.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "simulator/command_text.h"

namespace quorlin::sim {

namespace {

void AppendField(std::string& out, double value) {
  // A finite number is always 22 characters long (sign, 15 digits, point, E,
  // sign, 3 exponent digits), so its padding goes first without measuring it.
  constexpr std::size_t kFiniteBytes = 22;
  if (std::isfinite(value)) {
    out.append(kForm4FieldBytes - kFiniteBytes, ' ');
    AppendExponentText(out, value);
    return;
  }
  const std::size_t start = out.size();
  AppendExponentText(out, value);
  out.insert(start, kForm4FieldBytes - (out.size() - start), ' ');
}

void AppendFloat(std::string& out, double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFFu);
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
  out += static_cast<char>(bytes & 0xFFu);
  out += static_cast<char>((bytes >> 8) & 0xFFu);
  for (const Complex& v : values) {
    AppendFloat(out, v.real);
    AppendFloat(out, v.imag);
  }
  return out;
}

}  // namespace quorlin::sim
