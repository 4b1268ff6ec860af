/*
 * Measures regular files and replaces a file's contents in one step. WriteWholeFile hands devices
 * and pipes to WriteDirectly; otherwise it fills a temporary file through WriteAll and renames it
 * over the target, so whoever opens the name finds the old contents or the new ones. The errno of
 * a failure is saved before the clean-up calls can change it.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace VarnTools {

namespace {

// Writes all of `contents` to the descriptor; false with errno set otherwise.
bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    // write may take only part of the data, so the loop drops what was taken and goes on; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    contents.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The file a name stands for: the target when it is a link, else the name itself.
std::string Resolved(const std::string &path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// The permissions a new file gets: 0666 less the umask.
mode_t NewFileMode() {
  // umask reports the old mask only by setting a new one, hence the second call that puts it back.
  // A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteDirectly(const std::string &path, std::string_view contents, int &error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const bool written = WriteAll(fd, contents);
  error = written ? 0 : errno;
  if (::close(fd) != 0 && written)
    error = errno;
  return error == 0;
}

}  // namespace

long long RegularFileSize(const std::string &path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) ? static_cast<long long>(s.st_size)
                                                             : -1;
}

long long RegularFileSize(std::FILE *stream) {
  struct stat s {};
  const int fd = fileno(stream);
  return fd >= 0 && ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) ? static_cast<long long>(s.st_size)
                                                               : -1;
}

bool IsRegularFile(std::FILE *stream) {
  return RegularFileSize(stream) >= 0;
}

bool WriteWholeFile(const std::string &path, std::string_view contents, int &error) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    return WriteDirectly(path, contents, error);
  const std::string target = exists ? Resolved(path) : path;
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // The temporary sits in the target's own directory because rename cannot cross file systems:
  // /data/out.txt is built as /data/.out.txt.partial-XXXXXX, whose X's mkostemp replaces in place.
  std::string temporary = directory + "." +
                          target.substr(slash == std::string::npos ? 0 : slash + 1) +
                          ".partial-XXXXXX";
  const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // mkostemp creates the file with mode 0600, so the final permissions are set here; fsync puts
  // the data on disk before the rename gives it the target's name.
  bool ok = ::fchmod(fd, exists ? (existing.st_mode & 07777) : NewFileMode()) == 0 &&
            WriteAll(fd, contents) && ::fsync(fd) == 0;
  error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok)
    ::unlink(temporary.c_str());
  return ok;
}

}  // namespace VarnTools
