#pragma once
// A failed invariant names itself before the fuzzer records the input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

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

// A decoder's input as the two decode targets read it: the point count from
// the first two bytes, the output's room from the third (short of or beyond
// the count), the rest the reply in a buffer of exactly its size.
struct DecodeInput {
  std::size_t points = 0;
  std::size_t room = 0;
  std::unique_ptr<char[]> buffer;
  std::string_view reply;
};

// False for inputs too short to say what to decode.
inline bool ReadDecodeInput(const std::uint8_t* bytes, std::size_t size, DecodeInput& in) {
  if (size < 3) return false;
  in.points = (bytes[0] | static_cast<std::size_t>(bytes[1]) << 8) % 2048;
  in.room = bytes[2] < 8 ? in.points - std::min<std::size_t>(in.points, bytes[2]) : in.points + bytes[2] % 8;
  const std::size_t replySize = size - 3;
  in.buffer = std::make_unique<char[]>(replySize == 0 ? 1 : replySize);
  if (replySize > 0) std::memcpy(in.buffer.get(), bytes + 3, replySize);
  in.reply = std::string_view(in.buffer.get(), replySize);
  return true;
}

}  // namespace quorlin::fuzz
