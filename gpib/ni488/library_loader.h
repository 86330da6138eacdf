#pragma once
// The platform part of LibraryBus: opening the driver library, looking up its
// symbols and calling its routines with the right calling convention. One
// implementation per platform (library_loader_posix.cpp, _win32.cpp).

#include <string>
#include <string_view>
#include <vector>

namespace quorlin::gpib::ni488 {

// The names tried, in order, when no path is given.
const std::vector<std::string>& DefaultNames();
// What to install when none of them is found: "install linux-gpib or NI-488.2".
std::string_view InstallHint();

// Null on failure, with the system error code in error (never 0) and the
// loader's own text in message, in English.
void* Open(const std::string& name, int& error, std::string& message);
// Whether Open's error means that no file of that name was found.
bool IsNotFound(int error);
// The file the library was loaded from; name when the system does not say.
std::string PathOf(void* handle, const std::string& name);
// Null when the library does not export name.
void* Find(void* handle, const char* name);
// The system error code standing for a symbol the library lacks.
int MissingSymbolError();
void Close(void* handle);

// Parameter and return widths of the routines. linux-gpib and GPIB-32 take
// int and long; NI's ni4882 returns unsigned long and counts in size_t. On
// Windows long and unsigned long are 32 bits and size_t 64, as the Windows
// libraries have them; the calls there are __stdcall.
enum class Abi { kClassic, kNi4882 };

// The descriptor is an int in every flavour; reading only the low 32 bits of
// the return register is safe whichever width the library returns.
int CallIbdev(void* fn, Abi abi, int board, int pad, int sad, int tmo, int eot, int eos);
void CallIbconfig(void* fn, Abi abi, int ud, int option, int value);
void CallIbwrt(void* fn, Abi abi, int ud, const void* data, long count);
void CallIbrd(void* fn, Abi abi, int ud, void* buffer, long count);
void CallIbloc(void* fn, Abi abi, int ud);
void CallIbonl(void* fn, Abi abi, int ud, int online);

// How one status value is held: a function returning it or an exported cell.
enum class Width { kInt, kLong, kUnsignedLong };
long CallStatusFunction(void* fn, Width width);
long ReadStatusCell(const void* cell, Width width);

}  // namespace quorlin::gpib::ni488
