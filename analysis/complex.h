#pragma once
// A trace value, an impedance, or (magnitude, angle in degrees) packed in the
// two slots. Plain 64-bit parts; equality is exact.

namespace quorlin {

struct Complex {
  double real = 0.0;
  double imag = 0.0;

  friend constexpr Complex operator+(Complex a, Complex b) { return {a.real + b.real, a.imag + b.imag}; }
  friend constexpr Complex operator-(Complex a, Complex b) { return {a.real - b.real, a.imag - b.imag}; }
  friend constexpr Complex operator*(Complex a, Complex b) {
    return {a.real * b.real - a.imag * b.imag, a.real * b.imag + a.imag * b.real};
  }
  // Smith's method; a divisor of zero or with a NaN part gives NaN in both parts.
  friend Complex operator/(Complex a, Complex b);
  friend constexpr bool operator==(Complex a, Complex b) = default;
};

}  // namespace quorlin
