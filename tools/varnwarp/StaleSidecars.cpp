#include "StaleSidecars.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "OutputPaths.h"

namespace varnwarp {

StaleSidecars::StaleSidecars(const std::string &path) : isVirtual(IsVirtualPath(path)) {
  // A regular file, or a link to one: nothing for a directory (a Zarr store goes whole), nor
  // for what GDAL could hang on opening (a FIFO).
  struct stat info {};
  if (isVirtual ? KindOf(path) != PathKind::File
                : ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return;
  std::string directory, stem, extension;
  SplitPath(path, directory, stem, extension);
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH old =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  const CPLStringList listed(old != nullptr ? GDALGetFileList(old) : nullptr);
  if (old != nullptr)
    GDALClose(old);
  CPLPopErrorHandler();
  CPLErrorReset();
  const std::string prefix = directory + stem + ".";
  for (int i = 0; i < listed.size(); ++i) {
    const std::string file = listed[i];
    if (file == path || file.compare(0, prefix.size(), prefix) != 0 ||
        file.find('/', prefix.size()) != std::string::npos || KindOf(file) == PathKind::None ||
        KindOf(file) == PathKind::Directory || SameFile(file, path))
      continue;
    if (std::find(files.begin(), files.end(), file) == files.end())
      files.push_back(file);
  }
}

void StaleSidecars::RemoveAllBut(const std::vector<std::string> &written) const noexcept {
  for (const std::string &file : files) {
    if (std::find(written.begin(), written.end(), file) != written.end())
      continue;
    if (isVirtual)
      VSIUnlink(file.c_str());
    else
      ::unlink(file.c_str());
  }
}

}  // namespace varnwarp
