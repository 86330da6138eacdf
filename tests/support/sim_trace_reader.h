#pragma once
// An independent reader of the simulated analyzer's data arrays, so the
// simulator's tests need nothing from analyzer/.

#include <optional>
#include <string_view>
#include <vector>

#include "analysis/complex.h"

namespace quorlin::test {

// 50 bytes a point: "real,imag\n" with each number right-aligned in 24 bytes.
// Nullopt when the length or a field is malformed.
std::optional<std::vector<Complex>> ReadForm4(std::string_view bytes);

// "#A", a little-endian 16-bit byte count, then little-endian float32 pairs.
// Nullopt when the header, the count or the length disagree.
std::optional<std::vector<Complex>> ReadForm5(std::string_view bytes);

}  // namespace quorlin::test
