#include "gpib/ni488/linux_gpib_checks.h"

namespace quorlin::gpib::ni488 {

// linux-gpib exists only on Linux.
std::string LinuxGpibConfigFile() { return std::string(kLinuxGpibDefaultConfig); }
std::string LinuxGpibBoardProblem(int /*board*/) { return {}; }

}  // namespace quorlin::gpib::ni488
