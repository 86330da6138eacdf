/*
 * Packs the settings into a block of fixed size and reads them back. Fields walks the settings
 * once for both directions, with Writer or Reader as its io, so the two must offer the same method
 * names. A change to the order or width of a field changes the block's layout.
 */
#include "simulator/learn_string.h"

#include <bit>
#include <cstdint>

namespace quorlin::sim {

namespace {

// The length is given because the text contains zero bytes, at which it would otherwise end.
constexpr std::string_view kSignature{"QVLS\x01\x00\x00\x01", 8};

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void Unsigned(std::uint64_t v, int bytes) {
    // Highest byte first: 401 is 0x0191, written as 0x01, 0x91. Higher bits that do not fit are
    // lost, so U8 takes 0 to 255 and U16 0 to 65535.
    for (int i = bytes - 1; i >= 0; --i) out_ += static_cast<char>((v >> (8 * i)) & 0xFFu);
  }
  void U8(const int& v) { Unsigned(static_cast<std::uint64_t>(v), 1); }
  void U16(const int& v) { Unsigned(static_cast<std::uint64_t>(v), 2); }
  void Flag(const bool& v) { Unsigned(v ? 1 : 0, 1); }
  void F64(const double& v) { Unsigned(std::bit_cast<std::uint64_t>(v), 8); }
  void Format(const OutputFormat& f) { Unsigned(f == OutputFormat::kForm5 ? 5 : 4, 1); }

 private:
  std::string& out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::uint64_t Unsigned(int bytes) {
    std::uint64_t v = 0;
    // There is no bounds check; DecodeLearnString's size test has to cover all the fields.
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(in_[pos_++]);
    return v;
  }
  void U8(int& v) { v = static_cast<int>(Unsigned(1)); }
  void U16(int& v) { v = static_cast<int>(Unsigned(2)); }
  void Flag(bool& v) {
    const std::uint64_t b = Unsigned(1);
    // A bad byte is remembered while reading goes on, and ok() tells at the end.
    ok_ = ok_ && b <= 1;
    v = b == 1;
  }
  void F64(double& v) { v = std::bit_cast<double>(Unsigned(8)); }
  void Format(OutputFormat& f) {
    const std::uint64_t b = Unsigned(1);
    ok_ = ok_ && (b == 4 || b == 5);
    f = b == 5 ? OutputFormat::kForm5 : OutputFormat::kForm4;
  }
  bool ok() const { return ok_; }

 private:
  std::string_view in_;
  std::size_t pos_ = kSignature.size();
  bool ok_ = true;
};

// The one list of what the block holds, in its order, for both directions.
template <class Io, class S>
void Fields(Io& io, S& s) {
  io.U16(s.points);
  io.F64(s.startHz);
  io.F64(s.stopHz);
  io.F64(s.ifBandwidthHz);
  io.F64(s.sweepTimeS);
  io.Flag(s.averaging);
  io.U16(s.averagingFactor);
  io.Flag(s.smoothing);
  io.F64(s.smoothingAperture);
  io.F64(s.refPos);
  io.F64(s.refVal);
  for (auto& a : s.attenuationDb) io.F64(a);
  io.U8(s.channel);
  io.U8(s.sparam);
  io.Format(s.format);
  for (auto& m : s.markersHz) io.F64(m);
}

}  // namespace

std::string EncodeLearnString(const Settings& settings) {
  std::string out(kSignature);
  Writer writer(out);
  Fields(writer, settings);
  // Pads with zeros; kLearnStringBytes must not be smaller than the signature and fields, or this
  // would cut them.
  out.resize(kLearnStringBytes, '\0');
  return out;
}

std::optional<Settings> DecodeLearnString(std::string_view block, const Settings& base) {
  if (block.size() != kLearnStringBytes || block.substr(0, kSignature.size()) != kSignature) return std::nullopt;
  // Settings that Fields does not list, such as debugEcho, keep their values from base.
  Settings s = base;
  Reader reader(block);
  Fields(reader, s);
  if (!reader.ok() || !WithinLimits(s)) return std::nullopt;
  return s;
}

}  // namespace quorlin::sim
