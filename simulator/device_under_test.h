#pragma once
// The synthetic two-port the simulated analyzer measures: an amplifier with a
// band-pass response.
//
//   S21  gain 10 (20 dB) at 1 GHz, a second-order band-pass of Q 5 (-3 dB at
//        about 905 MHz and 1105 MHz), times a 1 ns delay, so the phase turns
//        through 360 degrees per GHz on top of the resonator's +-90 degrees.
//   S12  reverse isolation 0.0126 * (1 + 1.5 * a Q 1 band-pass): about -38 dB
//        far from the band, -30 dB at its centre, with a 0.5 ns delay.
//   S11  0.9 - 0.8 * (Q 4 resonance at 1 GHz): 0.9 out of band, 0.1 (-20 dB)
//        at 1 GHz; |S11| stays within 0.1 to 0.9. 0.3 ns delay.
//   S22  0.85 - 0.7 * (Q 3 resonance at 1.02 GHz): 0.15 at 1.02 GHz. 0.2 ns delay.
//
// Measured() adds complex Gaussian noise of NoiseSigma(averages) per part; it
// depends only on the seed, the sweep number, the S-parameter and the point
// index (splitmix64 + Box-Muller), so every process sees the same numbers.
// The analyzer draws one sweep's noise at a time and averages sweeps itself.

#include <cstdint>

#include "analysis/complex.h"
#include "analysis/sparams.h"

namespace quorlin::sim {

class DeviceUnderTest {
 public:
  static constexpr double kCentreHz = 1e9;
  static constexpr double kPeakGain = 10.0;  // linear |S21| at kCentreHz
  static constexpr double kGainQ = 5.0;
  static constexpr double kNoiseSigma = 1e-3;  // per real/imaginary part, one sweep

  explicit DeviceUnderTest(std::uint64_t seed = 1) : seed_(seed) {}

  // The noiseless model; an index outside S11 to S22 gives 0.
  static Complex Ideal(SparamIndex sparam, double hz);

  // Noise left after averaging 'averages' sweeps (1 or less: one sweep).
  static double NoiseSigma(int averages);

  Complex Measured(SparamIndex sparam, double hz, std::uint64_t sweep, int point, int averages) const;
  // The noise alone, sigma per part: Measured is Ideal plus Noise(..., NoiseSigma(averages)).
  Complex Noise(SparamIndex sparam, std::uint64_t sweep, int point, double sigma) const;

  std::uint64_t seed() const { return seed_; }

 private:
  std::uint64_t seed_;
};

// The generator behind the noise, exposed for its own tests.
std::uint64_t SplitMix64(std::uint64_t& state);

}  // namespace quorlin::sim
