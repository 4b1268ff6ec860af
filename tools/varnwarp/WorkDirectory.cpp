/*
 * Makes and removes the private directory that an output is built in, and points the current
 * thread's GDAL temporary files into a given directory. A virtual output goes through GDAL's VSI
 * calls, a real one through mkdtemp and PendingFiles. Both classes undo in the destructor what
 * their constructor did.
 */
#include "WorkDirectory.h"

#include <pthread.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include "OutputPaths.h"
#include "PendingFiles.h"

namespace varnwarp {

WorkDirectory::WorkDirectory(const std::string &output) : isVirtual(IsVirtualPath(output)) {
  std::string directory, stem, extension;
  SplitPath(output, directory, stem, extension);
  if (isVirtual) {
    path = directory + stem + ".partial-" + RandomSuffix();
    if (VSIMkdir(path.c_str(), 0700) != 0)
      throw std::runtime_error("cannot create [" + path + "] beside [" + output +
                               "]: " + std::strerror(errno));
    return;
  }
  std::string name = directory + stem + ".partial-XXXXXX";
  int code = 0;
  {
    // Signals held while the directory is made and registered, so that a handler that
    // removes the registered ones never misses it.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    const bool made = ::mkdtemp(&name[0]) != nullptr;
    // Kept at once, because the calls before the message is built may change errno.
    code = errno;
    if (made)
      pending = PendingFiles::AddTree(name);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (!made)
      throw std::runtime_error("cannot create [" + output + "]: " + std::strerror(code));
  }
  path = name;
}

WorkDirectory::~WorkDirectory() {
  if (isVirtual)
    VSIRmdirRecursive(path.c_str());
  else
    PendingFiles::RemoveTree(path.c_str());
  // Forgotten only after the removal, so that a signal arriving in between still finds the tree
  // registered.
  PendingFiles::Forget(pending);
}

std::string WorkDirectory::Inside(const std::string &name) const {
  return path + "/" + name;
}

GdalTemporaryFilesIn::GdalTemporaryFilesIn(const std::string &directory) {
  const char *value = CPLGetThreadLocalConfigOption("CPL_TMPDIR", nullptr);
  had = value != nullptr;
  // Copied, because setting the option below may free the string GDAL returned.
  if (had)
    earlier = value;
  CPLSetThreadLocalConfigOption("CPL_TMPDIR", directory.c_str());
}

GdalTemporaryFilesIn::~GdalTemporaryFilesIn() {
  // Null unsets the option, which is not the same as setting it to an empty string; hence the
  // flag.
  CPLSetThreadLocalConfigOption("CPL_TMPDIR", had ? earlier.c_str() : nullptr);
}

}  // namespace varnwarp
