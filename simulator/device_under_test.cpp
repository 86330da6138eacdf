/*
 * Computes what the analyzer measures: a noiseless response from Ideal plus a repeatable
 * pseudo-random error from Noise. No generator state is kept between calls, so points may be asked
 * for in any order.
 */
#include "simulator/device_under_test.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace quorlin::sim {

namespace {

using Cplx = std::complex<double>;

// Second-order band-pass, 1 at f0: 1 / (1 + jQ(f/f0 - f0/f)).
Cplx Resonance(double hz, double f0, double q) {
  // Avoids dividing by zero at 0 Hz, where the band-pass tends to 0 anyway.
  if (hz <= 0.0) return {0.0, 0.0};
  return 1.0 / Cplx(1.0, q * (hz / f0 - f0 / hz));
}

Cplx Delay(double hz, double seconds) { return std::polar(1.0, -2.0 * std::numbers::pi * hz * seconds); }

}  // namespace

// Advances the caller's state, so successive calls give successive numbers.
std::uint64_t SplitMix64(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Complex DeviceUnderTest::Ideal(SparamIndex sparam, double hz) {
  Cplx s;
  switch (sparam) {
    case kS11: s = (0.9 - 0.8 * Resonance(hz, kCentreHz, 4.0)) * Delay(hz, 0.3e-9); break;
    case kS21: s = kPeakGain * Resonance(hz, kCentreHz, kGainQ) * Delay(hz, 1e-9); break;
    case kS12: s = 0.0126 * (1.0 + 1.5 * Resonance(hz, kCentreHz, 1.0)) * Delay(hz, 0.5e-9); break;
    case kS22: s = (0.85 - 0.7 * Resonance(hz, 1.02e9, 3.0)) * Delay(hz, 0.2e-9); break;
    default: s = 0.0; break;
  }
  return {s.real(), s.imag()};
}

double DeviceUnderTest::NoiseSigma(int averages) {
  // 16 averages leave 1e-3 / 4 = 2.5e-4.
  return averages > 1 ? kNoiseSigma / std::sqrt(static_cast<double>(averages)) : kNoiseSigma;
}

Complex DeviceUnderTest::Noise(SparamIndex sparam, std::uint64_t sweep, int point, double sigma) const {
  std::uint64_t state = seed_;
  state ^= SplitMix64(state) + sweep;
  // S-parameter indices 0 to 3 give at most 0x30003, below bit 20 where the point starts, so the
  // two do not overlap.
  state ^= SplitMix64(state) + static_cast<std::uint64_t>(sparam) * 0x10001ull +
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(point)) << 20);
  // Uniform in (0, 1] for the logarithm, [0, 1) for the angle.
  const double u1 = (static_cast<double>(SplitMix64(state) >> 11) + 1.0) * 0x1.0p-53;
  // The shift leaves 53 bits, as many as a double holds exactly. Drawing u1 before u2 is part of
  // the repeatable result.
  const double u2 = static_cast<double>(SplitMix64(state) >> 11) * 0x1.0p-53;
  // u1 is at least 2^-53, which keeps the logarithm finite and r below about 8.6 sigma.
  const double r = std::sqrt(-2.0 * std::log(u1)) * sigma;
  const double angle = 2.0 * std::numbers::pi * u2;
  return {r * std::cos(angle), r * std::sin(angle)};
}

Complex DeviceUnderTest::Measured(SparamIndex sparam, double hz, std::uint64_t sweep, int point, int averages) const {
  return Ideal(sparam, hz) + Noise(sparam, sweep, point, NoiseSigma(averages));
}

}  // namespace quorlin::sim
