#include "TemporaryOutput.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include "OutputPaths.h"
#include "PendingFiles.h"
#include "StaleSidecars.h"

namespace varnwarp {

namespace {

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
  }
  return 022;
}

// The name GDAL gives the world file of `path` with the extension `extension` ("tfw" for
// -co TFW=YES, "wld" for -co WORLDFILE=YES).
std::string WorldFile(const std::string &path, const char *extension) {
  return CPLResetExtension(path.c_str(), extension);
}

// Holds the calling thread's signals back while a file is made and registered, so that a
// signal handler that removes the registered files never misses one made in between.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

 private:
  sigset_t saved{};
};

std::string Reason(int code) {
  return std::strerror(code);
}

}  // namespace

TemporaryOutput::TemporaryOutput(const std::string &p) : path(p), isVirtual(IsVirtualPath(p)) {
  std::string directory, stem, extension;
  SplitPath(path, directory, stem, extension);
  if (isVirtual) {
    // A name of its own on that file system, moved there with VSIRename: nothing is made
    // before GDAL writes it, and no local rule (links, modes) applies.
    const std::string name =
        directory + stem + ".partial-" + RandomSuffix() + (extension.empty() ? ".tmp" : extension);
    files.push_back({name, path, -1});
    files.push_back({name + ".aux.xml", path + ".aux.xml", -1});
    for (const char *world : {"tfw", "wld"})
      files.push_back({WorldFile(name, world), WorldFile(path, world), -1});
    return;
  }
  // The random part comes before the extension, so that the sidecars GDAL names after the
  // temporary file are as unique as it is.
  std::string name =
      directory + stem + ".partial-XXXXXX" + (extension.empty() ? ".tmp" : extension);
  const int suffix = static_cast<int>(name.size() - name.rfind('.'));
  int code = 0;
  {
    const SignalsHeld held;
    fd = ::mkstemps(&name[0], suffix);
    code = errno;
    if (fd >= 0)
      files.push_back({name, path, PendingFiles::Add(name)});
  }
  if (fd < 0) {
    throw std::runtime_error("cannot create [" + path + "]: " + Reason(code));
  }
  if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    code = errno;
    Discard();
    throw std::runtime_error("cannot create [" + path + "]: " + Reason(code));
  }
  try {
    int sidecar = -1;
    Make(name + ".aux.xml", path + ".aux.xml", sidecar);
    ::close(sidecar);
    for (const char *extension : {"tfw", "wld"}) {
      Make(WorldFile(name, extension), WorldFile(path, extension), sidecar);
      ::close(sidecar);
    }
  } catch (...) {
    Discard();
    throw;
  }
}

void TemporaryOutput::Make(const std::string &temporary, const std::string &final, int &out) {
  const SignalsHeld held;
  out = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               0666 & ~CurrentUmask());
  if (out < 0) {
    const int code = errno;
    throw std::runtime_error("cannot create [" + temporary + "] beside [" + path +
                             "]: " + Reason(code));
  }
  files.push_back({temporary, final, PendingFiles::Add(temporary)});
}

TemporaryOutput::~TemporaryOutput() {
  if (!committed)
    Discard();
}

void TemporaryOutput::Discard() noexcept {
  for (File &file : files) {
    if (isVirtual)
      VSIUnlink(file.temporary.c_str());
    else
      ::unlink(file.temporary.c_str());
    PendingFiles::Forget(file.pending);
    file.pending = -1;
  }
  files.clear();
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

void TemporaryOutput::CommitVirtual(bool overwrite) {
  VSIStatBufL info{};
  const bool replaced = VSIStatL(path.c_str(), &info) == 0;
  if (replaced && !overwrite) {
    Discard();
    throw std::runtime_error("cannot write [" + path + "]: it exists (use --overwrite)");
  }
  if (replaced && VSI_ISDIR(info.st_mode)) {
    Discard();
    throw std::runtime_error("cannot write [" + path + "]: it is a directory");
  }
  const StaleSidecars stale(replaced ? path : std::string());
  if (VSIRename(files[0].temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    Discard();
    throw std::runtime_error("cannot write [" + path + "]: " + Reason(code));
  }
  committed = true;
  std::string failure;
  std::vector<std::string> written;
  for (std::size_t i = 1; i < files.size(); ++i) {
    const File &file = files[i];
    if (VSIStatL(file.temporary.c_str(), &info) == 0 && info.st_size > 0) {
      written.push_back(file.final);
      if (VSIRename(file.temporary.c_str(), file.final.c_str()) != 0 && failure.empty())
        failure = "cannot move [" + file.temporary + "] to [" + file.final + "]: " + Reason(errno);
    } else {
      VSIUnlink(file.temporary.c_str());
      if (i == 1 || replaced)
        VSIUnlink(file.final.c_str());
    }
  }
  stale.RemoveAllBut(written);
  files.clear();
  if (!failure.empty())
    throw std::runtime_error(failure);
}

void TemporaryOutput::Commit(bool overwrite) {
  if (isVirtual) {
    CommitVirtual(overwrite);
    return;
  }
  struct stat made {
  }, now{};
  if (::fstat(fd, &made) != 0 || ::lstat(files[0].temporary.c_str(), &now) != 0 ||
      !S_ISREG(now.st_mode) || made.st_dev != now.st_dev || made.st_ino != now.st_ino) {
    Discard();
    throw std::runtime_error("cannot write [" + path + "]: its temporary file [" +
                             files[0].temporary + "] was replaced while it was written");
  }
  struct stat old {};
  const bool replaced = overwrite && ::lstat(path.c_str(), &old) == 0;
  // A world file written (-co TFW=YES) whose name is taken (a.tfw of a.tif, when a.tiff is
  // written) may be another file's: replaced only with --overwrite of an existing OUTPUT.
  for (std::size_t i = 2; i < files.size() && !replaced; ++i) {
    struct stat info {};
    if (::lstat(files[i].temporary.c_str(), &info) == 0 && info.st_size > 0 &&
        ::lstat(files[i].final.c_str(), &info) == 0) {
      const std::string taken = files[i].final;
      Discard();
      throw std::runtime_error(SidecarTakenMessage(path, "world file", taken));
    }
  }
  // The replaced output's own sidecars (its external overviews, mask, ...), listed while it is
  // still there, go once this one is in its place.
  const StaleSidecars stale(replaced ? path : std::string());
  // From the file's move to the last sidecar's, a signal waits: it would otherwise remove the
  // sidecars of an output already in place (a PNG without its georeferencing).
  const PendingFiles::CommitScope committing;
  const int moved = overwrite ? std::rename(files[0].temporary.c_str(), path.c_str())
                              : ::renameat2(AT_FDCWD, files[0].temporary.c_str(), AT_FDCWD,
                                            path.c_str(), RENAME_NOREPLACE);
  if (moved != 0) {
    const int code = errno;
    Discard();
    throw std::runtime_error(
        "cannot write [" + path +
        "]: " + (code == EEXIST ? std::string("it exists (use --overwrite)") : Reason(code)));
  }
  PendingFiles::Forget(files[0].pending);
  files[0].pending = -1;
  ::close(fd);
  fd = -1;
  committed = true;
  // The sidecars after the file. One left empty was not written and goes; so does OUTPUT's
  // old .aux.xml, which would otherwise give the new file its metadata, and the replaced
  // output's own world file.
  std::string failure;
  std::vector<std::string> written;
  for (std::size_t i = 1; i < files.size(); ++i) {
    File &file = files[i];
    struct stat info {};
    if (::lstat(file.temporary.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      written.push_back(file.final);
      if (std::rename(file.temporary.c_str(), file.final.c_str()) != 0 && failure.empty())
        failure = "cannot move [" + file.temporary + "] to [" + file.final + "]: " + Reason(errno);
    } else {
      ::unlink(file.temporary.c_str());
      if (i == 1 || replaced)
        ::unlink(file.final.c_str());
    }
    PendingFiles::Forget(file.pending);
    file.pending = -1;
  }
  stale.RemoveAllBut(written);
  files.clear();
  if (!failure.empty())
    throw std::runtime_error(failure);
}

}  // namespace varnwarp
