/*
 * Answers what an output path says and what lies there, keeping no state between calls. KindOf is
 * the base: IsVirtualPath sends it to GDAL's VSI calls or to lstat, and the tests for sameness,
 * emptiness and Zarr build on its answer. SplitPath and WorldFiles work on the text alone, so the
 * names they give need not exist.
 */
#include "OutputPaths.h"

#include <sys/stat.h>
#include <random>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

namespace varnwarp {

bool IsVirtualPath(const std::string &path) {
  return path.rfind("/vsi", 0) == 0;
}

void SplitPath(const std::string &path, std::string &directory, std::string &stem,
               std::string &extension) {
  const std::size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(directory.size());
  // Searched in the name only, so a dot in a directory is not taken: "a.b/out.tar.gz" gives
  // "a.b/", "out.tar" and ".gz", and ".hidden" is all stem.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    stem = name;
    extension.clear();
  } else {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
}

PathKind KindOf(const std::string &path) {
  if (IsVirtualPath(path)) {
    VSIStatBufL info{};
    if (VSIStatExL(path.c_str(), &info, VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG) != 0)
      return PathKind::None;
    return VSI_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::File;
  }
  struct stat info {};
  // Any failure counts as None, not just a missing file. A link, even a dangling one or one to a
  // directory, ends as Other.
  if (::lstat(path.c_str(), &info) != 0)
    return PathKind::None;
  if (S_ISDIR(info.st_mode))
    return PathKind::Directory;
  return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Other;
}

bool SameFile(const std::string &a, const std::string &b) {
  if (IsVirtualPath(a) || IsVirtualPath(b))
    return a == b && KindOf(a) != PathKind::None;
  struct stat first {
  }, second{};
  // Inode numbers are unique only within one device, so both must match.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsEmptyDirectory(const std::string &path) {
  // The list takes ownership of the names and frees them on every return.
  const CPLStringList entries(VSIReadDir(path.c_str()));
  if (entries.List() == nullptr)
    return KindOf(path) == PathKind::Directory;  // VSIReadDir gives null for an empty one too
  for (int i = 0; i < entries.size(); ++i) {
    if (!EQUAL(entries[i], ".") && !EQUAL(entries[i], ".."))
      return false;
  }
  return true;
}

bool IsZarrStore(const std::string &path) {
  for (const char *name : {".zgroup", ".zarray", "zarr.json"}) {
    if (KindOf(CPLFormFilename(path.c_str(), name, nullptr)) == PathKind::File)
      return true;
  }
  return false;
}

std::vector<std::string> WorldFiles(const std::string &path) {
  const std::string extension = CPLGetExtension(path.c_str());
  std::vector<std::string> names = {CPLResetExtension(path.c_str(), "wld")};
  // A two-letter extension gives the same name twice: "nc" makes "ncw" both ways. A shorter one
  // leaves only .wld.
  if (extension.size() >= 2) {
    const std::string short_ = {extension.front(), extension.back(), 'w'};
    names.push_back(CPLResetExtension(path.c_str(), short_.c_str()));
    names.push_back(CPLResetExtension(path.c_str(), (extension + "w").c_str()));
  }
  return names;
}

std::string RandomSuffix() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // Both bounds are included: 62 characters, never the terminating null at index 62.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string suffix;
  for (int i = 0; i < 6; ++i)
    suffix += kLetters[pick(device)];
  return suffix;
}

std::string SidecarTakenMessage(const std::string &path, const char *what,
                                const std::string &taken) {
  std::string message = "cannot write [" + path + "]: its ";
  message += what;
  message += " [";
  message += taken;
  message +=
      "] exists, and may be another file's (use --overwrite on an existing output, "
      "or remove it)";
  return message;
}

}  // namespace varnwarp
