#include "CopiedOutput.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "CogOutput.h"
#include "GeoTiffOverviews.h"
#include "OutputCheck.h"
#include "OutputCrs.h"
#include "OutputPaths.h"
#include "PendingFiles.h"
#include "StaleSidecars.h"
#include "ZarrBands.h"

namespace varnwarp {

namespace {

void MakeDirectory(const std::string &path) {
  if (VSIMkdir(path.c_str(), 0700) != 0)
    throw std::runtime_error("cannot create [" + path + "]: " + std::strerror(errno));
}

// The dataset the copy is made from: the GeoTIFF as an in-memory VRT, with the output's own CRS
// and without what the format refuses outright.
std::unique_ptr<GDALDataset> ViewOf(GDALDataset &tiff, const OutputSettings &settings,
                                    const OutputFormat &format) {
  GDALDriver *vrt = GetGDALDriverManager()->GetDriverByName("VRT");
  if (vrt == nullptr)
    throw std::runtime_error("GDAL has no VRT driver");
  std::unique_ptr<GDALDataset> view(vrt->CreateCopy("", &tiff, FALSE, nullptr, nullptr, nullptr));
  if (!view)
    return view;
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (srs.importFromWkt(settings.crsWkt.c_str()) == OGRERR_NONE)
    view->SetSpatialRef(&srs);
  // A nodata value a band (a -dstnodata list), which the GeoTIFF holds one of.
  for (std::size_t b = 0; b < settings.bandNodata.size(); ++b)
    view->GetRasterBand(static_cast<int>(b) + 1)->SetNoDataValue(settings.bandNodata[b]);
  // An alpha band states no nodata where the format keeps them a band, as gdalwarp writes it
  // (its 0 is transparency, and a nodata value there would mask pixels of full opacity).
  if (settings.alphaBand >= 0 && settings.nodataDeclared && format.HoldsNodataPerBand())
    view->GetRasterBand(settings.alphaBand + 1)->DeleteNoDataValue();
  if (format.driver == "netCDF") {
    view->SetMetadataItem(kLabelMetadataItem, nullptr);  // written whole after the copy
    view->SetMetadataItem(kEscapedLabelMetadataItem, nullptr);
    if (view->GetRasterCount() > 1) {
      // The bands as one variable along a dimension "band" (1, 2, ...), not a variable each.
      std::string values;
      for (int b = 1; b <= view->GetRasterCount(); ++b) {
        values += (b == 1 ? "" : ",") + std::to_string(b);
        view->GetRasterBand(b)->SetMetadataItem("NETCDF_DIM_band", std::to_string(b).c_str());
      }
      view->SetMetadataItem("NETCDF_DIM_EXTRA", "{band}");
      view->SetMetadataItem("NETCDF_DIM_band_DEF",
                            ("{" + std::to_string(view->GetRasterCount()) + ",4}").c_str());
      view->SetMetadataItem("NETCDF_DIM_band_VALUES", ("{" + values + "}").c_str());
    }
  }
  if (format.driver == "Zarr") {
    for (int b = 1; b <= view->GetRasterCount(); ++b) {
      GDALRasterBand *band = view->GetRasterBand(b);
      band->SetColorInterpretation(GCI_Undefined);
      band->SetColorTable(nullptr);
      band->SetCategoryNames(nullptr);
    }
  }
  return view;
}

// The label as netCDF's global attribute VARN_LABEL (or VARN_LABEL_ESCAPED), through GDAL's
// multidimensional API.
void WriteNetcdfLabel(const std::string &path, const std::string &labelText, GdalErrors &errors,
                      const std::string &what) {
  const MetadataItem label = LabelMetadataItem(labelText);
  std::unique_ptr<GDALDataset> dataset(
      GDALDataset::Open(path.c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_UPDATE));
  std::shared_ptr<GDALGroup> root = dataset ? dataset->GetRootGroup() : nullptr;
  std::shared_ptr<GDALAttribute> attribute =
      root ? root->CreateAttribute(label.name, {}, GDALExtendedDataType::CreateString()) : nullptr;
  if (!attribute || !attribute->Write(label.value.c_str()))
    throw std::runtime_error(errors.Describe(what + ": its label attribute"));
  attribute.reset();
  root.reset();
  dataset.reset();
  if (errors.Failed())
    throw std::runtime_error(errors.Describe(what + ": its label attribute"));
}

int Rename(const std::string &from, const std::string &to, bool isVirtual) {
  return isVirtual ? VSIRename(from.c_str(), to.c_str()) : std::rename(from.c_str(), to.c_str());
}

// Moves the copy at WORK/out/NAME to OUTPUT, then its sidecars beside it.
void Place(const std::string &copy, const std::string &outDirectory, const OutputSettings &settings,
           const OutputFormat &format) {
  const std::string &path = settings.path;
  const bool isVirtual = IsVirtualPath(path);
  std::string directory, stem, extension;
  SplitPath(path, directory, stem, extension);
  const std::string name = stem + extension;
  CheckOutputPlace(path, format, settings.overwrite);
  const bool replaced = KindOf(path) != PathKind::None;
  // The sidecars the copy made, each to go beside OUTPUT. A name already taken there (a .prj,
  // .hdr or .wld another file of the same stem reads) is replaced only with --overwrite of an
  // existing OUTPUT, whose sidecars they are; OUTPUT's own .aux.xml goes in any case.
  std::vector<std::pair<std::string, std::string>> sidecars;  // from, to
  const CPLStringList entries(VSIReadDir(outDirectory.c_str()));
  for (int i = 0; i < entries.size(); ++i) {
    const std::string entry = entries[i];
    if (entry == "." || entry == ".." || entry == name)
      continue;
    const std::string to = directory + entry;
    if (!(settings.overwrite && replaced) && to != path + ".aux.xml" &&
        KindOf(to) != PathKind::None) {
      throw std::runtime_error(SidecarTakenMessage(path, "sidecar", to));
    }
    std::string from = outDirectory;
    from += '/';
    from += entry;
    sidecars.emplace_back(std::move(from), to);
  }
  // The replaced output's own sidecars (its external overviews, mask, colour file, ...),
  // listed while it is still there, go once this one is in its place.
  const StaleSidecars old(replaced ? path : std::string());
  // From the copy's move to the last sidecar's, a signal waits: it would otherwise remove,
  // with the work directory, the sidecars of an output already in place.
  const PendingFiles::CommitScope committing;
  int moved = 0;
  if (isVirtual) {
    if (replaced)
      format.directory ? VSIRmdirRecursive(path.c_str()) : VSIUnlink(path.c_str());
    moved = VSIRename(copy.c_str(), path.c_str());
  } else {
    // A new name only where none is; a directory output changes places with what is there,
    // which then goes with the work directory.
    const unsigned flags = !replaced ? RENAME_NOREPLACE : format.directory ? RENAME_EXCHANGE : 0U;
    moved = ::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, path.c_str(), flags);
  }
  if (moved != 0) {
    const int code = errno;
    throw std::runtime_error(
        "cannot write [" + path + "]: " +
        (code == EEXIST ? std::string("it exists (use --overwrite)") : std::strerror(code)));
  }
  for (const auto &sidecar : sidecars) {
    if (Rename(sidecar.first, sidecar.second, isVirtual) != 0)
      throw std::runtime_error("cannot move [" + sidecar.first + "] to [" + sidecar.second +
                               "]: " + std::strerror(errno));
  }
  auto stale = [&](const std::string &sidecar) {
    if (std::none_of(sidecars.begin(), sidecars.end(),
                     [&](const auto &moved) { return moved.second == sidecar; }))
      isVirtual ? VSIUnlink(sidecar.c_str()) : ::unlink(sidecar.c_str());
  };
  stale(path + ".aux.xml");  // it would give the new output the old one's metadata
  if (replaced) {
    for (const std::string &world : WorldFiles(path))
      stale(world);
    for (const std::string &sidecar : old.Files())
      stale(sidecar);
  }
}

}  // namespace

void CheckOutputPlace(const std::string &path, const OutputFormat &format, bool overwrite) {
  // An archive's file systems cannot rename a member, nor the standard streams and /vsicurl/
  // (read only) anything, and the output is renamed into place; GDAL would make an archive
  // before the write fails and leave it behind.
  struct Unrenamable {
    const char *prefix;
    const char *instead;
  };
  for (const Unrenamable &system :
       {Unrenamable{"/vsizip/", "write a file and archive it yourself"},
        Unrenamable{"/vsitar/", "write a file and archive it yourself"},
        Unrenamable{"/vsigzip/", "write a file and compress it yourself"},
        Unrenamable{"/vsi7z/", "write a file and archive it yourself"},
        Unrenamable{"/vsirar/", "write a file and archive it yourself"},
        Unrenamable{"/vsistdout/", "write a file and copy it yourself"},
        Unrenamable{"/vsistdin/", "write a file"},
        Unrenamable{"/vsicurl/", "write a file (/vsicurl/ reads only)"}}) {
    if (path.rfind(system.prefix, 0) != 0)
      continue;
    std::string message = "cannot write [" + path + "]: varnwarp writes OUTPUT under a ";
    message += "temporary name and renames it into place, which GDAL's ";
    message += system.prefix;
    message += " cannot do; ";
    message += system.instead;
    throw std::runtime_error(message);
  }
  const PathKind kind = KindOf(path);
  if (kind == PathKind::None)
    return;
  if (!overwrite)
    throw std::runtime_error("[" + path + "] exists (use --overwrite)");
  if (kind == PathKind::Directory && !format.directory)
    throw std::runtime_error("[" + path + "] is a directory, which a " + format.driver +
                             " file does not replace");
  if (kind == PathKind::Directory && !IsEmptyDirectory(path) && !IsZarrStore(path))
    throw std::runtime_error("[" + path +
                             "] is a directory that is not a Zarr store (no .zgroup, .zarray or "
                             "zarr.json at its top): --overwrite replaces only a Zarr store or "
                             "an empty directory; remove it yourself or choose another name");
}

void WriteCopy(const std::string &source, const OutputSettings &settings,
               const OutputFormat &format, const FormatPlan &plan, const WorkDirectory &work,
               GdalErrors &errors, const FormatWarning &warn) {
  const std::string what = "cannot write [" + settings.path + "] as " + format.driver;
  std::string directory, stem, extension;
  SplitPath(settings.path, directory, stem, extension);
  const std::string outDirectory = work.Inside("out"), gdalDirectory = work.Inside("gdal");
  MakeDirectory(outDirectory);
  MakeDirectory(gdalDirectory);
  const std::string copy = outDirectory + "/" + stem + extension;
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
  if (driver == nullptr)
    throw std::runtime_error("GDAL has no " + format.driver + " driver");
  errors.Take();
  {
    std::unique_ptr<GDALDataset> tiff(GDALDataset::FromHandle(
        GDALOpenEx(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    if (!tiff)
      throw std::runtime_error(errors.Describe(what));
    // A COG, and a GeoTIFF with overviews (GeoTiffOverviews), is copied from the GeoTIFF
    // itself, whose overviews it takes (a view of it shows only some of them).
    const GdalTemporaryFilesIn temporaries(gdalDirectory);
    if (format.driver == "Zarr" && settings.bands > 1) {
      tiff.reset();
      WriteZarrBands(source, copy, settings, plan.options, errors, what);
      CheckWrittenOutput(copy, source, settings, format, plan, errors, warn);
      Place(copy, outDirectory, settings, format);
      return;
    }
    std::unique_ptr<GDALDataset> view;
    if (format.driver != "COG" && format.driver != "GTiff") {
      view = ViewOf(*tiff, settings, format);
      if (!view)
        throw std::runtime_error(errors.Describe(what));
    }
    CPLStringList options;
    for (const std::string &option : plan.options)
      options.AddString(option.c_str());
    GDALDataset *made = driver->CreateCopy(copy.c_str(), view ? view.get() : tiff.get(), FALSE,
                                           options.List(), nullptr, nullptr);
    if (made == nullptr)
      throw std::runtime_error(errors.Describe(what));
    GDALClose(GDALDataset::ToHandle(made));
    if (errors.Failed())
      throw std::runtime_error(errors.Describe(what));
  }
  if (format.driver == "netCDF" && !settings.labelText.empty())
    WriteNetcdfLabel(copy, settings.labelText, errors, what);
  CheckWrittenOutput(copy, source, settings, format, plan, errors, warn);
  Place(copy, outDirectory, settings, format);
}

OutputSettings FullResolutionSettings(const OutputSettings &settings, const WorkDirectory &work,
                                      bool tiffOverviews) {
  OutputSettings full = settings;
  full.path = work.Inside("full.tif");
  full.copiedTo = settings.path;
  full.creationOptions =
      tiffOverviews ? OverviewSourceOptions(settings.creationOptions) : CogSourceOptions();
  full.overwrite = false;
  return full;
}

}  // namespace varnwarp
