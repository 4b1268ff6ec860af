#ifndef VARN_TOOLS_WARP_OUTPUTPATHS_H
#define VARN_TOOLS_WARP_OUTPUTPATHS_H

#include <string>
#include <vector>

namespace varnwarp {

/**
 * What an output's path says and what is already there. A path that
 * starts with "/vsi" is in one of GDAL's virtual file systems (/vsimem/,
 * /vsis3/, ...) and is looked at through GDAL's VSI calls; any other is a
 * local path, looked at without following a final symbolic link.
 */
bool IsVirtualPath(const std::string &path);

/** The directory part (with its slash, "" for none), the stem and the extension (with its dot). */
void SplitPath(const std::string &path, std::string &directory, std::string &stem,
               std::string &extension);

/** What lies at a path. */
enum class PathKind { None, File, Directory, Other };
PathKind KindOf(const std::string &path);

/**
 * Whether the directory `path` is empty (false for one that cannot be
 * read), and whether it is a Zarr store: a .zgroup, .zarray or zarr.json
 * file at its top.
 */
bool IsEmptyDirectory(const std::string &path);
bool IsZarrStore(const std::string &path);

/**
 * Whether `a` and `b` name the same existing file or directory: local paths
 * by device and inode, links followed (a link to a file is that file);
 * GDAL's virtual paths by their text. False when either does not exist.
 */
bool SameFile(const std::string &a, const std::string &b);

/**
 * The names under which GDAL reads a world file of `path`: .wld, the
 * extension's first and last letters and w (.pgw, .jgw, .tfw), and the
 * extension and w (.pngw).
 */
std::vector<std::string> WorldFiles(const std::string &path);

/** Six random characters of [A-Za-z0-9], for a name no one else is likely to pick. */
std::string RandomSuffix();

/**
 * The refusal of writing `path` because its sidecar `taken` (`what`: "sidecar",
 * "world file") already exists and may belong to another file.
 */
std::string SidecarTakenMessage(const std::string &path, const char *what,
                                const std::string &taken);

}  // namespace varnwarp

#endif
