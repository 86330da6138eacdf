#pragma once
// What keeps linux-gpib from opening a board, found by looking where the
// library itself looks. When its ibdev fails with EDVR the count seldom
// says why: the library opens the board's device node, and when that fails
// the status calls it makes next, on the descriptor it never got, overwrite
// the errno with EBADF. Only a configuration file it cannot read keeps its
// own errno there.
//
// The library reads the file IB_CONFIG names, else /etc/gpib.conf; the
// entry "interface { minor = N ... }" in it makes board index N the node
// /dev/gpibN, which the kernel module creates and gpib_config sets up.

#include <string>
#include <string_view>
#include <vector>

namespace quorlin::gpib::ni488 {

inline constexpr std::string_view kLinuxGpibDefaultConfig = "/etc/gpib.conf";

// The configuration file this process's linux-gpib reads: IB_CONFIG's, else the default.
std::string LinuxGpibConfigFile();

// What is wrong for board index `board`, in words, the first fault in the
// order the library meets them: the configuration file missing or
// unreadable ("configuration file /etc/gpib.conf: No such file or
// directory"), no entry for the board in it, its node missing ("/dev/gpib0
// does not exist: is the kernel module loaded and gpib_config run?"),
// closed to this user ("/dev/gpib0: Permission denied (group gpib)") or
// with no driver behind it ("/dev/gpib0 has no driver behind it"). Empty
// when all of that looks right.
std::string LinuxGpibBoardProblem(int board);

// The board indexes the file's interface entries give, from its text; a
// small reader of the library's own syntax (C comments, quoted strings).
std::vector<int> LinuxGpibBoards(std::string_view config);

}  // namespace quorlin::gpib::ni488
