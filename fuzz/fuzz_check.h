#pragma once
// A failed invariant names itself before the fuzzer records the input.

#include <cstdio>
#include <cstdlib>

#include "analysis/complex.h"

#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

namespace quorlin::fuzz {

// Not a float32 value, so no number decoded or stored can equal it.
inline constexpr Complex kUntouched{0.1, -0.1};

// Whether v passed through a 32-bit float, as every trace number does.
inline bool IsFloat(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

}  // namespace quorlin::fuzz
