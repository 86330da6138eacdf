#pragma once
// The analyzer's test set as a calibration sees it: the twelve error terms
// of the usual two-port error model at a frequency, in the order of the
// 12-term calibration arrays (forward directivity, source match, reflection
// tracking, isolation, load match, transmission tracking; then the same in
// reverse).
//
// Ideal (the default): no directivity, match or isolation error and unity
// tracking, so the raw measurement is the device itself. Modelled: a test
// set as built, every term a smooth function of frequency: directivity
// -28 to -22 dB, source and load match -24 to -16 dB, isolation -76 to
// -68 dB, tracking 0.75 to 0.93 with 1.8 to 2.5 ns of cable delay (from
// 0 Hz to 6 GHz).

#include <array>

#include "analysis/complex.h"
#include "analysis/sparams.h"

namespace quorlin::sim {

enum ErrorTerm { kEdf, kEsf, kErf, kExf, kElf, kEtf, kEdr, kEsr, kErr, kExr, kElr, kEtr, kErrorTermCount };
using ErrorTerms = std::array<Complex, kErrorTermCount>;
using FourSparams = std::array<Complex, kSparamCount>;  // S11, S21, S12, S22

ErrorTerms IdealTerms();
ErrorTerms ModelledTerms(double hz);

// What the test set with terms e measures for a device whose S-parameters are s.
FourSparams MeasureThrough(const ErrorTerms& e, const FourSparams& s);
// The device's S-parameters from what was measured through e: MeasureThrough undone.
FourSparams CorrectTwoPort(const ErrorTerms& e, const FourSparams& measured);
// One port: the reflection from its measurement through directivity ed,
// source match es and reflection tracking er.
Complex CorrectOnePort(Complex ed, Complex es, Complex er, Complex measured);

}  // namespace quorlin::sim
