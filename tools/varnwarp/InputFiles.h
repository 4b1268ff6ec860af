#ifndef VARN_TOOLS_WARP_INPUTFILES_H
#define VARN_TOOLS_WARP_INPUTFILES_H

#include <string>
#include <vector>

namespace varnwarp {

/**
 * The files GDAL reads for the dataset at `path`, as GDAL names them:
 * `path` first, then GDALGetFileList of it and, in turn, of every dataset
 * listed (a VRT's sources, theirs, ...; each once, at most 16 levels deep).
 * Each is opened quietly and read only with `openFlags` (GDAL_OF_RASTER,
 * GDAL_OF_VECTOR); one GDAL cannot open lists only itself.
 */
std::vector<std::string> FilesRead(const std::string &path, unsigned openFlags);

/**
 * GDALGetFileList of the dataset at `path`, opened quietly and read only
 * with `openFlags`; empty where GDAL cannot open it. GDAL's error state is
 * left clear.
 */
std::vector<std::string> GdalFileList(const std::string &path, unsigned openFlags);

/**
 * The local file under a path of GDAL's virtual file systems: the archive of
 * /vsizip/, /vsitar/, /vsi7z/ and /vsirar/ (the longest leading part that is
 * a file), the file of /vsigzip/ and /vsisubfile/, in turn through nested
 * ones ({braced} archive names too); `path` itself for a local path, "" for
 * one with no local file (/vsimem/, /vsicurl/, ...).
 */
std::string LocalFileUnder(const std::string &path);

}  // namespace varnwarp

#endif
