/*
 * Finds which files stand behind a dataset name, by asking GDAL for its file list and by peeling
 * virtual file system prefixes off a path. FilesRead walks the lists depth first through Gather,
 * which shares one result vector across the recursion; LocalFileUnder recurses on the path text,
 * one prefix at a time, until a local path or nothing is left.
 */
#include "InputFiles.h"

#include <sys/stat.h>
#include <algorithm>

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include "OutputPaths.h"

namespace varnwarp {

namespace {

constexpr int kMostLevels = 16;

bool StartsWith(const std::string &text, const char *prefix) {
  return text.rfind(prefix, 0) == 0;
}

void Gather(const std::string &path, unsigned openFlags, int level,
            std::vector<std::string> &files) {
  // Besides dropping duplicates, this ends the recursion when datasets list themselves or each
  // other.
  if (std::find(files.begin(), files.end(), path) != files.end())
    return;
  files.push_back(path);
  // The path is already recorded here, so a file at level 16 is still listed but not opened.
  if (level >= kMostLevels)
    return;
  // A FIFO or a device listed beside a dataset is not opened (GDAL could wait on it).
  struct stat info {};
  if (!IsVirtualPath(path) && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISDIR(info.st_mode))
    return;
  // The caller's flags apply to the named dataset alone; what it lists may be raster or vector, so
  // both are tried.
  for (const std::string &listed : GdalFileList(path, openFlags))
    Gather(listed, GDAL_OF_RASTER | GDAL_OF_VECTOR, level + 1, files);
}

}  // namespace

std::vector<std::string> GdalFileList(const std::string &path, unsigned openFlags) {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH dataset =
      GDALOpenEx(path.c_str(), openFlags | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  // The list takes ownership of GDAL's array and frees it; a null array gives an empty list.
  const CPLStringList listed(dataset != nullptr ? GDALGetFileList(dataset) : nullptr);
  if (dataset != nullptr)
    GDALClose(dataset);
  CPLPopErrorHandler();
  CPLErrorReset();
  return std::vector<std::string>(listed.List(), listed.List() + listed.size());
}

std::vector<std::string> FilesRead(const std::string &path, unsigned openFlags) {
  std::vector<std::string> files;
  Gather(path, openFlags, 0, files);
  return files;
}

std::string LocalFileUnder(const std::string &path) {
  if (!IsVirtualPath(path))
    return path;
  for (const char *whole : {"/vsigzip/", "/vsisubfile/"}) {
    if (!StartsWith(path, whole))
      continue;
    std::string rest = path.substr(std::string(whole).size());
    if (StartsWith(path, "/vsisubfile/")) {  // /vsisubfile/OFFSET[_SIZE],FILE
      const std::size_t comma = rest.find(',');
      if (comma == std::string::npos)
        return "";
      // For "/vsisubfile/100_50,/vsizip/a.zip/b.tif" this leaves "/vsizip/a.zip/b.tif", which the
      // recursive call takes on.
      rest = rest.substr(comma + 1);
    }
    return LocalFileUnder(rest);
  }
  for (const char *archive : {"/vsizip/", "/vsitar/", "/vsi7z/", "/vsirar/"}) {
    if (!StartsWith(path, archive))
      continue;
    const std::string rest = path.substr(std::string(archive).size());
    if (StartsWith(rest, "{")) {  // /vsizip/{ARCHIVE}/MEMBER
      const std::size_t close = rest.find('}');
      return close == std::string::npos ? "" : LocalFileUnder(rest.substr(1, close - 1));
    }
    // The longest leading part that is a file (not a directory), local or virtual.
    for (std::size_t end = rest.size(); end != std::string::npos && end > 0;
         end = rest.rfind('/', end - 1)) {
      // For "maps/a.zip/b.tif" the parts tried are the whole text, then "maps/a.zip", then "maps".
      // The loop's end > 0 test keeps end - 1 from wrapping round.
      const std::string part = rest.substr(0, end);
      if (KindOf(part) != PathKind::None && KindOf(part) != PathKind::Directory)
        return LocalFileUnder(part);
    }
    return "";
  }
  return "";
}

}  // namespace varnwarp
