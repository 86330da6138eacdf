#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/file_replace.h"

namespace quorlin {

namespace {

constexpr int kMaxLinkHops = 40;

using Stage = FileWriteResult::Stage;

FileWriteResult Failed(Stage stage, int err) { return {stage, err}; }
FileWriteResult Written() { return {}; }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Target {
  std::string path;
  // The chain reached a link in /proc, which only the kernel can follow
  // ("pipe:[123]" is no path), so the file is written through it in place.
  bool kernelLink = false;
};

bool InProc(const std::string& path) {
  struct statfs fs {};
  return statfs(DirectoryOf(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The file a chain of symbolic links ends at, which need not exist yet. The
// file replaced is that one, so the links stay links.
Target FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {path};
    if (InProc(path)) return {path, true};
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {path};
    std::string next(target.data(), static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return {path};  // a loop: opening it reports the failure
}

int WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// 0 or the errno of the first failure, including those only reported by
// fsync or close. The descriptor is closed in every case.
int WriteAndClose(int fd, std::string_view text, bool sync) {
  int err = WriteAll(fd, text);
  if (err == 0 && sync && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

// Makes a completed rename or creation durable; a failure here loses nothing
// that was asked for, so it is not reported.
void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// Space for size bytes from the start of fd, reserved without changing the
// file: a failed reservation leaves it byte for byte as it was. glibc's
// posix_fallocate would instead emulate a file system without fallocate by
// writing zeros, growing the old file before finding the disk full.
int Reserve(int fd, off_t size) {
  rlimit limit{};
  // Reserving ignores the size limit, which the writes would then hit halfway.
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur)
    return EFBIG;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  return errno == ENOSYS ? EOPNOTSUPP : errno;
}

FileWriteResult RewriteInPlace(const std::string& target, std::string_view text) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failed(Stage::kOpening, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return Failed(Stage::kOpening, err);
  }
  if (!S_ISREG(st.st_mode)) {
    const int err = WriteAndClose(fd, text, false);
    return err == 0 ? Written() : Failed(Stage::kWriting, err);
  }
  // The old text is overwritten only once the new one is sure to fit.
  const off_t size = static_cast<off_t>(text.size());
  int err = size > 0 ? Reserve(fd, size) : 0;
  if (err == 0) err = WriteAll(fd, text);
  if (err == 0 && ftruncate(fd, size) != 0) err = errno;
  if (err != 0) {
    close(fd);
    return Failed(Stage::kWriting, err);
  }
  err = WriteAndClose(fd, {}, true);
  return err == 0 ? Written() : Failed(Stage::kWriting, err);
}

FileWriteResult WriteDevice(const std::string& target, std::string_view text) {
  // O_TRUNC for a FIFO or device is ignored; they need no fsync.
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failed(Stage::kOpening, errno);
  const int err = WriteAndClose(fd, text, false);
  return err == 0 ? Written() : Failed(Stage::kWriting, err);
}

int FolderAdmitsFiles(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

bool MayWrite(const std::string& path, int& err) {
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  err = errno;
  return false;
}

FileWriteResult Replace(const std::string& target, const struct stat& st, std::string_view text) {
  // Refused like the shell's ">", not bypassed by renaming over it. A
  // read-only mount is left to the steps below, which can still say why.
  if (int err = 0; !MayWrite(target, err) && (err == EACCES || err == EPERM)) return Failed(Stage::kWriting, err);
  const std::string dir = DirectoryOf(target);
  std::string temp = dir + "/." + BaseOf(target) + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder we may not add to can still hold a file we may write.
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG)
      return RewriteInPlace(target, text);
    return Failed(Stage::kOpening, errno);
  }
  int err = 0;
  if (st.st_uid != geteuid() || st.st_gid != getegid()) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only possible with privilege; best effort.
    }
  }
  if (fchmod(fd, st.st_mode & 07777) != 0) err = errno;
  if (err == 0) {
    err = WriteAndClose(fd, text, true);
  } else {
    close(fd);
  }
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    return Failed(Stage::kWriting, err);
  }
  SyncDirectory(dir);
  return Written();
}

}  // namespace

FileWriteResult ReplaceWholeFile(const std::string& path, std::string_view text) {
  if (path == kStandardOutputPath) {
    const int err = WriteAll(STDOUT_FILENO, text);
    return err == 0 ? Written() : Failed(Stage::kWriting, err);
  }
  const Target target = FollowLinks(path);
  if (target.kernelLink) return RewriteInPlace(target.path, text);
  // A file appearing between the check and the exclusive create is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st {};
    if (stat(target.path.c_str(), &st) != 0) {
      if (errno != ENOENT) return Failed(Stage::kOpening, errno);
      const FileWriteResult created = CreateNewFile(target.path, text);
      if (created.stage == Stage::kOpening && created.error == EEXIST) continue;
      return created;
    }
    if (S_ISDIR(st.st_mode)) return Failed(Stage::kOpening, EISDIR);
    if (!S_ISREG(st.st_mode)) return WriteDevice(target.path, text);
    return Replace(target.path, st, text);
  }
  return Failed(Stage::kOpening, EEXIST);
}

FileWriteResult CreateNewFile(const std::string& target, std::string_view text) {
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Failed(Stage::kOpening, errno);
  const int err = WriteAndClose(fd, text, true);
  if (err != 0) {
    unlink(target.c_str());  // ours, made by the exclusive create
    return Failed(Stage::kWriting, err);
  }
  SyncDirectory(DirectoryOf(target));
  return Written();
}

namespace {

int WritableError(const std::string& path) {
  if (path == kStandardOutputPath) return 0;
  const Target target = FollowLinks(path);
  struct stat st {};
  int err = 0;
  if (stat(target.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISREG(st.st_mode) && !MayWrite(target.path, err)) return err;
    return 0;
  }
  if (errno != ENOENT || target.kernelLink) return errno;
  return FolderAdmitsFiles(DirectoryOf(target.path));
}

}  // namespace

Result<void> CheckWritable(const std::string& path) { return OpeningCheck(path, WritableError(path)); }

Result<void> CheckCreatableBeside(const std::string& path) {
  return OpeningCheck(path, FolderAdmitsFiles(DirectoryOf(path)));
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::string ta = FollowLinks(a).path;
  const std::string tb = FollowLinks(b).path;
  struct stat sa {}, sb {};
  if (stat(ta.c_str(), &sa) == 0 && stat(tb.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(ta, ea), ea);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(tb, eb), eb);
  return !ea && !eb && ca == cb;
}

}  // namespace quorlin
