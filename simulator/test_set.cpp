/*
 * Supplies twelve error terms for a frequency, pushes a device's S-parameters through them, and
 * solves the same equations backwards. MeasureThrough and CorrectTwoPort need all four
 * S-parameters, because the load match mixes both ports into the readings. The arithmetic runs in
 * std::complex; C and Q convert at the edges, and nothing is kept between calls.
 */
#include "simulator/test_set.h"

#include <complex>
#include <numbers>

namespace quorlin::sim {

namespace {

using Cplx = std::complex<double>;

Cplx C(Complex c) { return {c.real, c.imag}; }
Complex Q(Cplx c) { return {c.real(), c.imag()}; }

// One row per ErrorTerm, in enum order, as ModelledTerms pairs them by index.
struct TermShape {
  double magnitude;  // at 0 Hz
  double slope;      // relative change of the magnitude up to 6 GHz
  double delayNs;
};

// Directivity, match and isolation grow with frequency; tracking falls and carries the cables' delay.
constexpr std::array<TermShape, kErrorTermCount> kShapes{{
    {0.040, 1.0, 0.15}, {0.100, 0.5, 0.35}, {0.920, -0.13, 1.80}, {2.0e-4, 1.0, 0.50},
    {0.070, 1.0, 0.40}, {0.900, -0.17, 2.40}, {0.035, 1.2, 0.17}, {0.090, 0.6, 0.33},
    {0.930, -0.11, 1.90}, {1.5e-4, 1.0, 0.55}, {0.065, 1.0, 0.42}, {0.890, -0.16, 2.50},
}};

}  // namespace

ErrorTerms IdealTerms() {
  ErrorTerms e{};
  for (const ErrorTerm tracking : {kErf, kEtf, kErr, kEtr}) e[tracking] = {1.0, 0.0};
  return e;
}

ErrorTerms ModelledTerms(double hz) {
  ErrorTerms e{};
  const double x = hz / 6e9;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const TermShape& t = kShapes[i];
    // First row at 6 GHz: x = 1, so 0.040 * (1 + 1.0) = 0.080, turned back by 0.9 of a full
    // circle.
    e[i] = Q(std::polar(t.magnitude * (1.0 + t.slope * x), -2.0 * std::numbers::pi * hz * t.delayNs * 1e-9));
  }
  return e;
}

FourSparams MeasureThrough(const ErrorTerms& e, const FourSparams& s) {
  const Cplx s11 = C(s[kS11]), s21 = C(s[kS21]), s12 = C(s[kS12]), s22 = C(s[kS22]);
  const Cplx delta = s11 * s22 - s21 * s12;
  const Cplx esf = C(e[kEsf]), elf = C(e[kElf]), esr = C(e[kEsr]), elr = C(e[kElr]);
  // Signal bouncing between the device and the test set's matches; with both matches zero this is
  // 1.
  const Cplx forward = 1.0 - esf * s11 - elf * s22 + esf * elf * delta;
  const Cplx reverse = 1.0 - esr * s22 - elr * s11 + esr * elr * delta;
  FourSparams m;
  m[kS11] = Q(C(e[kEdf]) + C(e[kErf]) * (s11 - elf * delta) / forward);
  m[kS21] = Q(C(e[kExf]) + C(e[kEtf]) * s21 / forward);
  m[kS22] = Q(C(e[kEdr]) + C(e[kErr]) * (s22 - elr * delta) / reverse);
  m[kS12] = Q(C(e[kExr]) + C(e[kEtr]) * s12 / reverse);
  return m;
}

FourSparams CorrectTwoPort(const ErrorTerms& e, const FourSparams& m) {
  // a to d are the readings less directivity or isolation, divided by tracking, so no tracking
  // term may be zero.
  const Cplx a = (C(m[kS11]) - C(e[kEdf])) / C(e[kErf]);
  const Cplx b = (C(m[kS21]) - C(e[kExf])) / C(e[kEtf]);
  const Cplx c = (C(m[kS12]) - C(e[kExr])) / C(e[kEtr]);
  const Cplx d = (C(m[kS22]) - C(e[kEdr])) / C(e[kErr]);
  const Cplx esf = C(e[kEsf]), elf = C(e[kElf]), esr = C(e[kEsr]), elr = C(e[kElr]);
  const Cplx den = (1.0 + a * esf) * (1.0 + d * esr) - b * c * elf * elr;
  FourSparams s;
  s[kS11] = Q((a * (1.0 + d * esr) - elf * b * c) / den);
  s[kS21] = Q(b * (1.0 + d * (esr - elf)) / den);
  s[kS12] = Q(c * (1.0 + a * (esf - elr)) / den);
  s[kS22] = Q((d * (1.0 + a * esf) - elr * b * c) / den);
  return s;
}

Complex CorrectOnePort(Complex ed, Complex es, Complex er, Complex measured) {
  // Inverts m = er * g / (1 - es * g): for er = 0.9, es = 0.1, g = 1, m is 1 and 1 / (0.9 + 0.1)
  // gives g back.
  const Cplx m = C(measured) - C(ed);
  return Q(m / (C(er) + C(es) * m));
}

}  // namespace quorlin::sim
