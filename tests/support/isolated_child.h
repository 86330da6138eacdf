#pragma once
// Running part of a test in a forked child, for resource limits, user ids and
// mount namespaces that must not leak into the other tests.

#include <functional>
#include <string>
#include <vector>

namespace quorlin::test {

// Runs body in a forked child. "" is success, "SKIP: why" a skip, anything
// else the failure.
std::string RunInChild(const std::function<std::string()>& body);

#define QUORLIN_REPORT_SKIP(result)                                           \
  do {                                                                        \
    if ((result).rfind("SKIP: ", 0) == 0) GTEST_SKIP() << (result).substr(6); \
  } while (0)

// A private mount namespace: as root directly, otherwise inside a user
// namespace. "" or "SKIP: why".
std::string EnterMountNamespace();
// A tmpfs of that size ("16k") over dir, in a namespace entered before.
std::string MountTmpfs(const std::string& dir, const std::string& size);
// A fresh ext2 file system in image (made with mkfs.ext2), loop-mounted over dir.
std::string MountExt2Image(const std::string& image, const std::string& dir);
// dir read-only, with file in it writable through a bind mount of backing,
// so that file can be written only in place.
std::string BindReadOnlyFolderWithWritableFile(const std::string& dir, const std::string& file,
                                               const std::string& backing);

// For RunProcess's beforeExec. Root may open anything: the program keeps
// uid 0 but starts without capabilities, so file modes bind it as they bind
// any user (another user could not reach a build under /root).
void WithoutRootsPrivileges();

// The names in dir, sorted.
std::vector<std::string> Entries(const std::string& dir);
std::string Describe(const std::vector<std::string>& items);

}  // namespace quorlin::test
