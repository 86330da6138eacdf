// Shared by the platform loaders: the typed calls into the driver library.
// The including file defines QUORLIN_GPIB_CC as its calling convention.

#include <cstddef>

namespace quorlin::gpib::ni488 {

namespace {

template <typename Fn>
Fn As(void* fn) {
  return reinterpret_cast<Fn>(fn);
}

}  // namespace

int CallIbdev(void* fn, Abi, int board, int pad, int sad, int tmo, int eot, int eos) {
  return As<int(QUORLIN_GPIB_CC*)(int, int, int, int, int, int)>(fn)(board, pad, sad, tmo, eot, eos);
}

void CallIbconfig(void* fn, Abi abi, int ud, int option, int value) {
  if (abi == Abi::kNi4882)
    As<unsigned long(QUORLIN_GPIB_CC*)(int, int, int)>(fn)(ud, option, value);
  else
    As<int(QUORLIN_GPIB_CC*)(int, int, int)>(fn)(ud, option, value);
}

void CallIbwrt(void* fn, Abi abi, int ud, const void* data, long count) {
  if (abi == Abi::kNi4882)
    As<unsigned long(QUORLIN_GPIB_CC*)(int, const void*, std::size_t)>(fn)(ud, data, static_cast<std::size_t>(count));
  else
    As<int(QUORLIN_GPIB_CC*)(int, const void*, long)>(fn)(ud, data, count);
}

void CallIbrd(void* fn, Abi abi, int ud, void* buffer, long count) {
  if (abi == Abi::kNi4882)
    As<unsigned long(QUORLIN_GPIB_CC*)(int, void*, std::size_t)>(fn)(ud, buffer, static_cast<std::size_t>(count));
  else
    As<int(QUORLIN_GPIB_CC*)(int, void*, long)>(fn)(ud, buffer, count);
}

void CallIbloc(void* fn, Abi abi, int ud) {
  if (abi == Abi::kNi4882)
    As<unsigned long(QUORLIN_GPIB_CC*)(int)>(fn)(ud);
  else
    As<int(QUORLIN_GPIB_CC*)(int)>(fn)(ud);
}

void CallIbonl(void* fn, Abi abi, int ud, int online) {
  if (abi == Abi::kNi4882)
    As<unsigned long(QUORLIN_GPIB_CC*)(int, int)>(fn)(ud, online);
  else
    As<int(QUORLIN_GPIB_CC*)(int, int)>(fn)(ud, online);
}

long CallStatusFunction(void* fn, Width width) {
  switch (width) {
    case Width::kInt:
      return As<int(QUORLIN_GPIB_CC*)()>(fn)();
    case Width::kLong:
      return As<long(QUORLIN_GPIB_CC*)()>(fn)();
    case Width::kUnsignedLong:
      return static_cast<long>(As<unsigned long(QUORLIN_GPIB_CC*)()>(fn)());
  }
  return 0;
}

long ReadStatusCell(const void* cell, Width width) {
  switch (width) {
    case Width::kInt:
      return *static_cast<const volatile int*>(cell);
    case Width::kLong:
      return *static_cast<const volatile long*>(cell);
    case Width::kUnsignedLong:
      return static_cast<long>(*static_cast<const volatile unsigned long*>(cell));
  }
  return 0;
}

}  // namespace quorlin::gpib::ni488
