#ifndef VARN_TOOLS_WARP_WORKDIRECTORY_H
#define VARN_TOOLS_WARP_WORKDIRECTORY_H

#include <string>

namespace varnwarp {

/**
 * A private directory in an output's own directory for everything made on
 * the way to the output: the full-resolution GeoTIFF a copied format is
 * made from, GDAL's own temporary files (see GdalTemporaryFilesIn), and the
 * output with its sidecars until they are moved to their own names.
 *
 * Made as mkdtemp makes it: a new name, OUTPUT's STEM.partial-XXXXXX,
 * created exclusively with mode 0700, so no one else can plant a file or
 * link in it; registered with PendingFiles while it exists. For an output
 * in one of GDAL's virtual file systems it is a directory of that system
 * (VSIMkdir), not registered (nothing of it outlives the process on
 * /vsimem/). The destructor removes it with all it holds (following no
 * link). Raises std::runtime_error naming the output and the reason.
 */
class WorkDirectory {
 public:
  explicit WorkDirectory(const std::string &output);
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory &) = delete;
  WorkDirectory &operator=(const WorkDirectory &) = delete;

  const std::string &Path() const { return path; }
  /** PATH/NAME. */
  std::string Inside(const std::string &name) const;

 private:
  std::string path;
  bool isVirtual = false;
  int pending = -1;
};

/**
 * Points the calling thread's GDAL temporary files (the configuration
 * option CPL_TMPDIR, where drivers make theirs) into `directory` while it
 * lives, and restores the thread's earlier setting after.
 */
class GdalTemporaryFilesIn {
 public:
  explicit GdalTemporaryFilesIn(const std::string &directory);
  ~GdalTemporaryFilesIn();
  GdalTemporaryFilesIn(const GdalTemporaryFilesIn &) = delete;
  GdalTemporaryFilesIn &operator=(const GdalTemporaryFilesIn &) = delete;

 private:
  bool had = false;
  std::string earlier;
};

}  // namespace varnwarp

#endif
