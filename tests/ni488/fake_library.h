#pragma once
// Reaching the test controls of a stand-in driver library that a LibraryBus
// has loaded, and placing library files the way an installer would.

#include <filesystem>
#include <string>

namespace quorlin::test {

// Whether the library at path is mapped in this process now.
bool FakeLoaded(const std::string& path);
// Its call log, one call per line; empty when it is not loaded.
std::string FakeLog(const std::string& path);
// See fake_gpib_control; does nothing when the library is not loaded.
void FakeControl(const std::string& path, const char* what);

// Copies from into a new file and renames it onto to, so a file that is
// mapped stays untouched.
void PlaceLibrary(const std::filesystem::path& from, const std::filesystem::path& to);

#ifdef _WIN32
// The stand-in library named file in this program's folder, where the build
// puts them: the folder the tests run from is only known then (under wine a
// drive letter of its own). The text lives as long as the process.
const char* FakeBesideProgram(const char* file);
#endif

}  // namespace quorlin::test
