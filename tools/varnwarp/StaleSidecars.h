#ifndef VARN_TOOLS_WARP_STALESIDECARS_H
#define VARN_TOOLS_WARP_STALESIDECARS_H

#include <string>
#include <vector>

namespace varnwarp {

/**
 * The sidecars of the dataset an output replaces, which would otherwise go
 * on describing the old raster beside the new one (GDAL would read its
 * overviews, mask, colour table or georeferencing): the files GDAL lists for
 * it (GDALGetFileList: PATH.ovr, PATH.msk, PATH.aux.xml, a world or colour
 * file, ...) that lie beside PATH with names beginning with PATH's stem and
 * a dot, PATH itself and directories excepted, and so is one whose name
 * up to its next dot names another file there: that file's own
 * (OUT.TIF.ovr beside OUT.TIF, which GDAL lists for OUT.tif under another
 * case where OUT.tif.ovr is not there). Listed before the output is moved
 * into place (the old dataset is opened quietly, read only; nothing is
 * listed when GDAL cannot open it), removed only once it is there, as
 * gdalwarp -overwrite removes them with the driver's Delete.
 */
class StaleSidecars {
 public:
  /** Lists the sidecars of the dataset at `path` (a local or a /vsi path). */
  explicit StaleSidecars(const std::string &path);
  /** Removes those not named in `written` (the new output's own sidecars); errors ignored. */
  void RemoveAllBut(const std::vector<std::string> &written) const noexcept;
  const std::vector<std::string> &Files() const { return files; }

 private:
  bool isVirtual = false;
  std::vector<std::string> files;
};

/**
 * The files beside an existing `path` that writing over it with --overwrite
 * removes or replaces: its StaleSidecars and its world files (WorldFiles).
 * None may be a file the writing run reads.
 */
std::vector<std::string> SidecarsAnOverwriteReplaces(const std::string &path);

}  // namespace varnwarp

#endif
