#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "touchstone/file_replace.h"

namespace quorlin {

namespace {

constexpr int kMaxLinkHops = 40;

void Fail(const MessageSink& sink, const std::string& text) {
  if (sink) sink(MessageKind::kFailure, text);
}

void FailOpening(const MessageSink& sink) { Fail(sink, "error opening file"); }

bool FailWriting(const MessageSink& sink, int err) {
  Fail(sink, "error writing file: " + std::generic_category().message(err));
  return false;
}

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

// The file a chain of symbolic links ends at, which need not exist yet. The
// file replaced is that one, so the links stay links.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    std::string next(target.data(), static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;  // a loop: opening it reports the failure
}

// 0 or the errno of the first failure, including those only reported by
// fsync or close. The descriptor is closed in every case.
int WriteAndClose(int fd, std::string_view text, bool sync) {
  int err = 0;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) {
      err = EIO;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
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

bool WriteInPlace(const std::string& target, std::string_view text, bool regular, const MessageSink& sink) {
  const int fd = open(target.c_str(), regular ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    FailOpening(sink);
    return false;
  }
  if (regular) {
    // The old text is cut only once the new one is sure to fit: a full disk
    // or a size limit is found here, with the old file still whole.
    const off_t size = static_cast<off_t>(text.size());
    const int reserved = size > 0 ? posix_fallocate(fd, 0, size) : 0;
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
      close(fd);
      return FailWriting(sink, reserved);
    }
    if (ftruncate(fd, size) != 0) {
      const int err = errno;
      close(fd);
      return FailWriting(sink, err);
    }
  }
  const int err = WriteAndClose(fd, text, regular);
  return err == 0 || FailWriting(sink, err);
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view text, const MessageSink& sink) {
  const std::string target = FollowLinks(path);
  const std::string dir = DirectoryOf(target);
  // A file appearing between the check and the exclusive create is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) break;
      const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        break;
      }
      const int err = WriteAndClose(fd, text, true);
      if (err != 0) {
        unlink(target.c_str());  // ours, made by the exclusive create
        return FailWriting(sink, err);
      }
      SyncDirectory(dir);
      return true;
    }
    if (S_ISDIR(st.st_mode)) break;
    // Devices and FIFOs cannot be replaced and need no fsync.
    if (!S_ISREG(st.st_mode)) return WriteInPlace(target, text, false, sink);

    std::string temp = dir + "/." + BaseOf(target) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      // A folder we may not add to can still hold a file we may write.
      if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG) {
        return WriteInPlace(target, text, true, sink);
      }
      break;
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
      return FailWriting(sink, err);
    }
    SyncDirectory(dir);
    return true;
  }
  FailOpening(sink);
  return false;
}

}  // namespace quorlin
