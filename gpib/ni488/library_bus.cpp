/*
 * Forwards the bus calls to a driver library found at run time. Each call asks Resolve for the
 * routine's address, which loads the library through Load and TryLibrary if none is held, then
 * calls it and has CopyStatus fetch the result. The handle, the status source and the cached
 * routine addresses belong together: they are set when a library is accepted and dropped in
 * Unload. Failures before the library is reached are reported through the same status, so callers
 * see one form of error.
 */
#include "gpib/ni488/library_bus.h"

#include "gpib/device_settings.h"
#include "gpib/failure_cause.h"
#include "gpib/ni488/linux_gpib_checks.h"

namespace quorlin::gpib {

namespace {

// Indexed by Routine, so the names must stay in the order of that enum.
constexpr std::array<const char*, 6> kRoutineNames{"ibdev", "ibconfig", "ibwrt", "ibrd", "ibloc", "ibonl"};

// Splits at either kind of slash: "/usr/lib/libgpib.so.0" gives "libgpib.so.0", and a bare name
// comes back whole.
std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void AddReason(std::string& why, const std::string& reason) {
  if (!why.empty()) why += "; ";
  why += reason;
}

std::string NoLibraryFound(const std::vector<std::string>& tried) {
  std::string names;
  for (const std::string& name : tried) names += (names.empty() ? "" : ", ") + name;
  return "no GPIB library found (tried " + names + "); " + std::string(ni488::InstallHint()) +
         ", or use a Prologix adapter (--bus prologix:...)";
}

// linux-gpib's ibdev failing to reach board `board`: what the library
// reports seldom says why (see linux_gpib_checks.h), so the configuration
// file and the board's node are looked at here.
std::string LinuxGpibCause(const BusStatus& s, int board) {
  // The other codes do not point at the board's setup, so their own meaning is enough.
  if (s.iberr != EDVR && s.iberr != ECNF) return DescribeError(s);
  const std::string problem = ni488::LinuxGpibBoardProblem(board);
  const std::string node = "/dev/gpib" + std::to_string(board);
  // A problem found by looking replaces the library's count in the text. The lines below are
  // reached only when the look turned up nothing.
  if (!problem.empty()) return ErrorCodeName(s.iberr) + ": " + problem;
  if (s.iberr == ECNF)
    return DescribeError(s) + " in " + ni488::LinuxGpibConfigFile() + " (the library names the line on stderr)";
  return DescribeError(s) + "; the configuration file and " + node + " look right: has gpib_config run for board " +
         std::to_string(board) + " since the kernel module was loaded, with the board_type of the board?";
}

}  // namespace

Result<std::unique_ptr<Bus>> LibraryBus::FromArguments(std::string_view rest) {
  if (rest.empty()) return std::unique_ptr<Bus>(std::make_unique<LibraryBus>());
  return std::unique_ptr<Bus>(std::make_unique<LibraryBus>(std::string(rest)));
}

LibraryBus::LibraryBus() : candidates_(ni488::DefaultNames()) {}

LibraryBus::LibraryBus(std::string path) : candidates_{std::move(path)} {}

LibraryBus::~LibraryBus() { Unload(); }

// The status and routine addresses point into the library, so none may outlive the handle. It does
// nothing harmful when no library was loaded.
void LibraryBus::Unload() {
  if (handle_) ni488::Close(handle_);
  handle_ = nullptr;
  loadedName_.clear();
  loadedPath_.clear();
  linuxGpib_ = false;
  status_ = {};
  routines_.fill(nullptr);
}

// Finds the three places the status is read from, taking all of them from one family: the
// functions, the "user_" cells or the plain cells. A family with one symbol missing is passed over
// whole, so values of different origin are never mixed. The widths recorded here decide how
// CopyStatus calls or reads each address, so they must match the library's own types.
bool LibraryBus::FindStatusSource(void* handle, ni488::Abi abi, StatusSource& source) const {
  using ni488::Width;
  const bool ni = abi == ni488::Abi::kNi4882;
  void* sta = ni488::Find(handle, "ThreadIbsta");
  void* err = ni488::Find(handle, "ThreadIberr");
  void* cntl = ni488::Find(handle, "ThreadIbcntl");
  // The long count is preferred; ThreadIbcnt stands in for it, and in the classic ABI is then read
  // as an int.
  void* cnt = cntl ? cntl : ni488::Find(handle, "ThreadIbcnt");
  if (sta && err && cnt) {
    source.functions = true;
    source.address = {sta, err, cnt};
    if (ni)
      source.width = {Width::kUnsignedLong, Width::kUnsignedLong, Width::kUnsignedLong};
    else
      source.width = {Width::kInt, Width::kInt, cntl ? Width::kLong : Width::kInt};
    return true;
  }
  source.functions = false;
  for (const char* prefix : {"user_", ""}) {
    const std::string p(prefix);
    sta = ni488::Find(handle, (p + "ibsta").c_str());
    err = ni488::Find(handle, (p + "iberr").c_str());
    cntl = ni488::Find(handle, (p + "ibcntl").c_str());
    if (sta && err && cntl) {
      source.address = {sta, err, cntl};
      // Only the unprefixed cells of the NI ABI are unsigned long; "user_" cells keep the classic
      // widths even there.
      if (ni && p.empty())
        source.width = {Width::kUnsignedLong, Width::kUnsignedLong, Width::kUnsignedLong};
      else
        source.width = {Width::kInt, Width::kInt, Width::kLong};
      return true;
    }
  }
  return false;
}

// Opens one library and accepts it only if its status can be found. The members are assigned after
// the last check, so a rejected candidate leaves the object unloaded and its handle closed.
bool LibraryBus::TryLibrary(const std::string& name, int& error, std::string& why) {
  std::string message;
  void* handle = ni488::Open(name, error, message);
  if (!handle) {
    AddReason(why, message);
    return false;
  }
  const std::string path = ni488::PathOf(handle, name);
  // NI's ni4882 is known by its name, or by ThreadIbcntl being only a macro there.
  ni488::Abi abi = ni488::Abi::kClassic;
  if (BaseName(name).find("ni4882") != std::string_view::npos ||
      (ni488::Find(handle, "ThreadIbsta") && ni488::Find(handle, "ThreadIbcnt") &&
       !ni488::Find(handle, "ThreadIbcntl")))
    abi = ni488::Abi::kNi4882;
  StatusSource source;
  if (!FindStatusSource(handle, abi, source)) {
    ni488::Close(handle);
    error = ni488::MissingSymbolError();
    AddReason(why, path + ": lacks the status (ThreadIbsta, user_ibsta or ibsta): not an NI-488.2-compatible library");
    return false;
  }
  // From here the object owns the handle, and Unload closes it.
  handle_ = handle;
  loadedName_ = name;
  loadedPath_ = path;
  // gpib_error_string is linux-gpib's own.
  linuxGpib_ = BaseName(path).rfind("libgpib.so", 0) == 0 || ni488::Find(handle, "gpib_error_string") != nullptr;
  abi_ = abi;
  status_ = source;
  // Addresses are looked up afresh for this handle, each on its first use.
  routines_.fill(nullptr);
  return true;
}

// Takes the first candidate that works. If none does, error and cause may come from different
// candidates: the number is the first failure's, while the text prefers libraries that were found
// but could not be used. The list of tried names appears only for the default candidates; for a
// path given by the user the text is that file's own reason.
bool LibraryBus::Load(int& error, std::string& cause) {
  int first = 0;
  std::string all;     // every library's reason
  std::string broken;  // of those found but unusable
  for (const std::string& name : candidates_) {
    int e = 0;
    std::string reason;
    if (TryLibrary(name, e, reason)) return true;
    // Zero means no failure has been recorded yet, so later candidates do not overwrite the first
    // number.
    if (first == 0) first = e;
    AddReason(all, reason);
    if (!ni488::IsNotFound(e)) AddReason(broken, reason);
  }
  // The most preferred library's failure is the one worth telling.
  error = first != 0 ? first : ni488::MissingSymbolError();
  // A library found but unusable explains more than the names not found.
  if (!broken.empty())
    cause = broken;
  else if (candidates_ == ni488::DefaultNames())
    cause = NoLibraryFound(candidates_);
  else
    cause = all;
  return false;
}

// On null the status is already set, so callers return at once without CopyStatus, which would
// need a loaded library.
void* LibraryBus::Resolve(Routine routine) {
  int error = 0;
  std::string cause;
  if (!handle_ && !Load(error, cause)) {
    SetStatus(ERR, EDVR, error, std::move(cause));
    return nullptr;
  }
  // A missing routine fails only the calls that need it; the library stays loaded and its other
  // routines remain usable.
  if (!routines_[routine]) {
    routines_[routine] = ni488::Find(handle_, kRoutineNames[routine]);
    if (!routines_[routine]) {
      SetStatus(ERR, EDVR, ni488::MissingSymbolError(),
             loadedPath_ + ": lacks the routine " + kRoutineNames[routine] + ": not an NI-488.2-compatible library");
      return nullptr;
    }
  }
  return routines_[routine];
}

// Must follow the library call directly and on the same thread, since the next call replaces the
// status and the Thread functions answer per thread. The order is ibsta, iberr, count, as
// FindStatusSource stored the addresses.
int LibraryBus::CopyStatus() {
  std::array<long, 3> value{};
  for (std::size_t i = 0; i < value.size(); ++i)
    value[i] = status_.functions ? ni488::CallStatusFunction(status_.address[i], status_.width[i])
                                 : ni488::ReadStatusCell(status_.address[i], status_.width[i]);
  return SetStatus(static_cast<int>(value[0]), static_cast<int>(value[1]), value[2]);
}

int LibraryBus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  // Comes before Resolve, so a bad address gives EARG even where no library is installed. Board
  // and timeout code are left to the library to judge.
  if (!ValidPrimaryAddress(pad) || !ValidSecondaryAddress(sad)) {
    SetStatus(ERR, EARG, 0);
    return -1;
  }
  void* fn = Resolve(kIbdev);
  if (!fn) return -1;
  const int ud = ni488::CallIbdev(fn, abi_, board, pad, sad, tmo, send_eoi, eosmode);
  const int ibsta = CopyStatus();
  // The three numbers are set again unchanged; this step only adds a cause that names the library
  // file.
  if ((ibsta & ERR) != 0) {
    const BusStatus s = status();  // a copy: Report replaces it
    const std::string error = linuxGpib_ ? LinuxGpibCause(s, board) : DescribeError(s);
    SetStatus(s.ibsta, s.iberr, s.ibcntl, loadedPath_ + ": ibdev failed with " + error);
  }
  return ud;
}

int LibraryBus::ibconfig(int ud, int option, int value) {
  void* fn = Resolve(kIbconfig);
  if (!fn) return status().ibsta;
  // The outcome is taken from the status the library keeps, not from what the call returns.
  ni488::CallIbconfig(fn, abi_, ud, option, value);
  return CopyStatus();
}

int LibraryBus::ibwrt(int ud, const void* data, long count) {
  // Refused before Resolve, so a bad buffer does not cause a library to be loaded.
  if (count < 0 || (count > 0 && !data)) return SetStatus(ERR, EARG, 0);
  void* fn = Resolve(kIbwrt);
  if (!fn) return status().ibsta;
  ni488::CallIbwrt(fn, abi_, ud, data, count);
  return CopyStatus();
}

int LibraryBus::ibrd(int ud, void* buffer, long count) {
  if (count < 0 || (count > 0 && !buffer)) return SetStatus(ERR, EARG, 0);
  void* fn = Resolve(kIbrd);
  if (!fn) return status().ibsta;
  ni488::CallIbrd(fn, abi_, ud, buffer, count);
  return CopyStatus();
}

// The descriptor goes through unchecked, here and in the other calls: the library hands
// descriptors out and knows which are open.
int LibraryBus::ibloc(int ud) {
  void* fn = Resolve(kIbloc);
  if (!fn) return status().ibsta;
  ni488::CallIbloc(fn, abi_, ud);
  return CopyStatus();
}

// Taking a descriptor offline does not unload the library, which stays until the destructor runs.
int LibraryBus::ibonl(int ud, int online) {
  void* fn = Resolve(kIbonl);
  if (!fn) return status().ibsta;
  ni488::CallIbonl(fn, abi_, ud, online);
  return CopyStatus();
}

}  // namespace quorlin::gpib
