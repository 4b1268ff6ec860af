#include "StaleSidecars.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "InputFiles.h"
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
  const std::string prefix = directory + stem + ".";
  for (const std::string &file : GdalFileList(path, GDAL_OF_RASTER)) {
    if (file == path || file.compare(0, prefix.size(), prefix) != 0 ||
        file.find('/', prefix.size()) != std::string::npos || KindOf(file) == PathKind::None ||
        KindOf(file) == PathKind::Directory || SameFile(file, path))
      continue;
    // GDAL finds a sidecar under another case where the exact name is not there: OUT.TIF.ovr
    // for OUT.tif. Where a dataset of that name is there (OUT.TIF beside OUT.tif, where case
    // counts), it is that dataset's, and stays.
    const std::size_t dot = file.find('.', prefix.size());
    if (dot != std::string::npos) {
      const std::string owner = file.substr(0, dot);
      if (owner != path && KindOf(owner) != PathKind::None && !SameFile(owner, path))
        continue;
    }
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

std::vector<std::string> SidecarsAnOverwriteReplaces(const std::string &path) {
  std::vector<std::string> sidecars = StaleSidecars(path).Files();
  for (const std::string &world : WorldFiles(path))
    sidecars.push_back(world);
  return sidecars;
}

}  // namespace varnwarp
