#pragma once
// A frequency as people type it on a command line or in an option string.

#include <optional>
#include <string_view>

namespace quorlin {

// A number in Hz with an optional unit, in any case: "2e9", "300kHz",
// "1.5 GHz", "100M", "10k", "1G". The letters k, M and G alone stand for
// kHz, MHz and GHz, and m is mega as well: no frequency is typed in
// millihertz, and "mhz" has always meant MHz here. Blanks may stand between
// the number and its unit. The value is the decimal's nearest double
// ("1.234567G" is exactly 1234567000). nullopt for anything else and for a
// value that is not finite.
std::optional<double> ParseFrequencyText(std::string_view text);

}  // namespace quorlin
