#pragma once
// The "ni488" backend: an NI-488.2-compatible driver library (linux-gpib,
// NI's ni4882, GPIB-32.DLL) loaded at run time. Nothing is loaded before the
// first call. Each call loads the library if needed, resolves its status
// source (the Thread* functions, else the exported status cells), resolves
// the routine on its first use, calls it and copies the library's status into
// status(). A failure to load or resolve is not remembered: the call fails
// with ERR|EDVR, the system error code as count and the reason as cause, and
// the next call tries again, so a library installed meanwhile is picked up.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "gpib/bus.h"
#include "gpib/ni488/library_loader.h"

namespace quorlin::gpib {

class LibraryBus : public Bus {
 public:
  static constexpr std::string_view kUsage = "ni488[:PATH]";
  // An empty rest tries the default names; anything else is the path, verbatim.
  static Result<std::unique_ptr<Bus>> FromArguments(std::string_view rest);

  // Tries ni488::DefaultNames() in order.
  LibraryBus();
  // Loads exactly this file.
  explicit LibraryBus(std::string path);
  ~LibraryBus() override;
  LibraryBus(const LibraryBus&) = delete;
  LibraryBus& operator=(const LibraryBus&) = delete;

  // pad above 30 or a sad other than 0 or 0x60-0x7E: ERR|EARG, -1, and the
  // library is not called (linux-gpib can crash on them). When the library
  // refuses, the cause names it and the error; for linux-gpib's EDVR or
  // ECNF, what is wrong with the board's configuration file or device node
  // instead of the errno the library left (see linux_gpib_checks.h).
  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override;
  int ibconfig(int ud, int option, int value) override;
  // A negative count, or a null buffer with a positive one: ERR|EARG, not called.
  int ibwrt(int ud, const void* data, long count) override;
  int ibrd(int ud, void* buffer, long count) override;
  int ibloc(int ud) override;
  int ibonl(int ud, int online) override;

  // The name the library was loaded by; empty while none is loaded.
  const std::string& libraryName() const { return loadedName_; }

 private:
  enum Routine { kIbdev, kIbconfig, kIbwrt, kIbrd, kIbloc, kIbonl, kRoutineCount };
  struct StatusSource {
    bool functions = false;  // Thread* functions; otherwise exported cells
    std::array<void*, 3> address{};
    std::array<ni488::Width, 3> width{};
  };

  // The routine's address, loading the library first if needed; null with
  // the failure already reported.
  void* Resolve(Routine routine);
  bool Load(int& error, std::string& cause);
  // False with the reason added to why.
  bool TryLibrary(const std::string& name, int& error, std::string& why);
  bool FindStatusSource(void* handle, ni488::Abi abi, StatusSource& source) const;
  void Unload();
  int CopyStatus();

  std::vector<std::string> candidates_;
  void* handle_ = nullptr;
  std::string loadedName_;
  std::string loadedPath_;  // the file behind loadedName_
  bool linuxGpib_ = false;
  ni488::Abi abi_ = ni488::Abi::kClassic;
  StatusSource status_;
  std::array<void*, kRoutineCount> routines_{};
};

}  // namespace quorlin::gpib
