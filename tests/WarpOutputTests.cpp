// varnwarp's outputs in GDAL's /vsimem/, run in this process (which alone sees them) and read
// back with GDAL: each format against the GeoTIFF of the same job, nothing left under a
// temporary name, and an existing output kept unless --overwrite, which removes the old one's
// sidecars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "OutputCheck.h"
#include "Warp.h"
#include "WarpOptions.h"

namespace {

// The input sits beside the output directory, not in it, so a listing of the output directory
// holds only what the warps leave there.
const char *const kInput = "/vsimem/varnwarp-output-tests/in.tif";
const char *const kDirectory = "/vsimem/varnwarp-output-tests/out";

// A global 4-degree Byte grid on Mars' latitudes and longitudes, nodata 0.
void WriteInput() {
  GDALAllRegister();
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  std::unique_ptr<GDALDataset> ds(driver->Create(kInput, 90, 45, 1, GDT_Byte, nullptr));
  ASSERT_TRUE(ds);
  // 90 columns of 4 degrees run from -180 to 180 and 45 rows from 90 down to -90, so the grid
  // covers the whole globe.
  double gt[6] = {-180.0, 4.0, 0.0, 90.0, 0.0, -4.0};
  ds->SetGeoTransform(gt);
  OGRSpatialReference srs;
  srs.importFromProj4("+proj=longlat +a=3396190 +b=3376200 +no_defs");
  ds->SetSpatialRef(&srs);
  std::vector<unsigned char> values(90 * 45);
  // The values run from 1 to 250 and so never equal the nodata value 0: i = 0 gives 1, i = 36
  // gives 1 + 252 % 250 = 3.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<unsigned char>(1 + (i * 7) % 250);
  GDALRasterBand *band = ds->GetRasterBand(1);
  band->SetNoDataValue(0);
  // A failed ASSERT leaves only this function, but as SetUp calls it, GoogleTest then skips the
  // test body. The dataset closes on return, which completes the file before a warp opens it by
  // name.
  ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, 90, 45, values.data(), 90, 45, GDT_Byte, 0, 0, nullptr),
            CE_None);
}

// Runs one job the way the command line would: arguments, parser, warp. A parse failure is
// recorded and nothing is run; what RunWarp throws passes through to the caller, which the refusal
// tests depend on.
void Warp(const std::string &output, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-q", "-ts", "16", "12"};
  // The extra options follow the default size, so a second -ts takes its place: with "-ts 8 6"
  // added the output is 8 pixels wide, not 16.
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {VARN_EXAMPLES_DIR "/mars-north.map", kInput, output});
  varnwarp::WarpOptions options;
  std::string error;
  ASSERT_TRUE(varnwarp::ParseWarpOptions(args, options, error)) << error;
  varnwarp::RunWarp(options);
}

// Reads band 1 whole, row by row, as bytes. The check is an EXPECT because ASSERT cannot be used
// in a function that returns a value; after a failed read the comparison goes on with whatever the
// buffer holds.
std::vector<unsigned char> Pixels(GDALDataset &ds) {
  std::vector<unsigned char> values(static_cast<std::size_t>(ds.GetRasterXSize()) *
                                    ds.GetRasterYSize());
  EXPECT_EQ(ds.GetRasterBand(1)->RasterIO(GF_Read, 0, 0, ds.GetRasterXSize(), ds.GetRasterYSize(),
                                          values.data(), ds.GetRasterXSize(), ds.GetRasterYSize(),
                                          GDT_Byte, 0, 0, nullptr),
            CE_None);
  return values;
}

std::vector<std::string> Entries(const std::string &directory) {
  // The list object takes ownership of the array VSIReadDir allocates and frees it. A null result
  // counts as no entries.
  const CPLStringList entries(VSIReadDir(directory.c_str()));
  std::vector<std::string> names;
  for (int i = 0; i < entries.size(); ++i)
    names.push_back(entries[i]);
  // Sorted so that listings can be compared whole, whatever order the file system gives.
  // Subdirectories are not entered: a Zarr output, itself a directory, is one name.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a fresh tree. Files in /vsimem/ last as long as the process, so without the
// removal on both sides one test's outputs would be there for the next.
class VsimemOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    VSIRmdirRecursive("/vsimem/varnwarp-output-tests");
    // Creates the parent as well, which is where the input is then written.
    VSIMkdirRecursive(kDirectory, 0755);
    WriteInput();
  }
  void TearDown() override { VSIRmdirRecursive("/vsimem/varnwarp-output-tests"); }
};

TEST_F(VsimemOutput, EveryFormatHoldsTheGeoTiffsMap) {
  const std::string directory = kDirectory;
  Warp(directory + "/ref.tif");
  std::unique_ptr<GDALDataset> reference(
      GDALDataset::Open((directory + "/ref.tif").c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(reference);
  double want[6], got[6];
  reference->GetGeoTransform(want);
  // (output name, driver, the names it leaves in the directory besides ref.tif)
  const struct {
    const char *name, *driver;
    std::vector<std::string> left;
  } cases[] = {
      {"a.png", "PNG", {"a.png", "a.png.aux.xml"}},
      {"b.tif", "GTiff", {"b.tif"}},
      {"c.zarr", "Zarr", {"c.zarr"}},
      {"d.tif", "COG", {"d.tif"}},
  };
  // Grows with each case, since earlier outputs stay: after a.png it is a.png, a.png.aux.xml and
  // ref.tif, and b.tif joins them next.
  std::vector<std::string> left = {"ref.tif"};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory + "/" + c.name;
    // COG has to be asked for by name, as its .tif extension alone gives a plain GeoTIFF, which is
    // the b.tif case.
    Warp(path, std::string(c.driver) == "COG" ? std::vector<std::string>{"-of", "COG"}
                                              : std::vector<std::string>{});
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(ds);
    // A cloud-optimised GeoTIFF is still a GeoTIFF, and GDAL's GTiff driver is the one that opens
    // it.
    EXPECT_STREQ(ds->GetDriver()->GetDescription(),
                 std::string(c.driver) == "COG" ? "GTiff" : c.driver);
    ASSERT_EQ(ds->GetGeoTransform(got), CE_None);
    for (int k = 0; k < 6; ++k)
      EXPECT_DOUBLE_EQ(got[k], want[k]);
    EXPECT_EQ(Pixels(*ds), Pixels(*reference));
    // The returned number alone does not tell whether a nodata value is declared; this flag does.
    int has = 0;
    EXPECT_EQ(ds->GetRasterBand(1)->GetNoDataValue(&has), 0.0);
    EXPECT_TRUE(has);
    // Needed before the comparison below, because EXPECT_STREQ takes two null pointers as equal
    // and would pass with the label absent from both.
    ASSERT_NE(ds->GetMetadataItem("VARN_LABEL"), nullptr);
    EXPECT_STREQ(ds->GetMetadataItem("VARN_LABEL"), reference->GetMetadataItem("VARN_LABEL"));
    left.insert(left.end(), c.left.begin(), c.left.end());
    std::sort(left.begin(), left.end());
    // Nothing under a temporary name: every name there is an output's or its sidecar's.
    EXPECT_EQ(Entries(directory), left);
  }
}

TEST_F(VsimemOutput, AnExistingOutputStaysWithoutOverwrite) {
  const std::string directory = kDirectory;
  // Two single-file formats and one that is a directory, since an existing output can be either.
  for (const char *name : {"a.tif", "a.png", "a.zarr"}) {
    SCOPED_TRACE(name);
    const std::string path = directory + "/" + name;
    Warp(path);
    try {
      // Another size than the first run's, so that the two outputs can be told apart.
      Warp(path, {"-ts", "8", "6"});
      ADD_FAILURE() << "an existing output was replaced";
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find("exists (use --overwrite)"), std::string::npos)
          << e.what();
    }
    Warp(path, {"--overwrite", "-ts", "8", "6"});
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(ds);
    // 8 columns are the new output's; the old one had 16.
    EXPECT_EQ(ds->GetRasterXSize(), 8);
  }
  for (const std::string &entry : Entries(directory))
    EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
}

TEST_F(VsimemOutput, OverwriteRemovesTheReplacedOutputsOwnSidecars) {
  // External overviews and a mask made beside an old output (as gdaladdo -ro makes them)
  // would be read with the new one; --overwrite removes them, as it moves the new one there.
  const std::string directory = kDirectory;
  for (const char *name : {"a.tif", "a.png"}) {
    SCOPED_TRACE(name);
    const std::string path = directory + "/" + name;
    Warp(path);
    {
      // Opened without GDAL_OF_UPDATE, so GDAL puts the overviews and the mask in files of their
      // own beside the output. The enclosing block closes the dataset before the output is
      // replaced.
      std::unique_ptr<GDALDataset> old(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
      ASSERT_TRUE(old);
      const int levels[] = {2};
      ASSERT_EQ(old->BuildOverviews("NEAREST", 1, levels, 0, nullptr, nullptr, nullptr, nullptr),
                CE_None);
      ASSERT_EQ(old->CreateMaskBand(GMF_PER_DATASET), CE_None);
    }
    const std::vector<std::string> entries = Entries(directory);
    // The sidecars must exist first, or the checks after the overwrite would pass with nothing to
    // remove.
    for (const char *sidecar : {".ovr", ".msk"})
      ASSERT_NE(std::find(entries.begin(), entries.end(), std::string(name) + sidecar),
                entries.end());
    Warp(path, {"--overwrite"});
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(ds);
    // Looks through GDAL as well as at the names: a leftover .ovr would show as an overview here,
    // a leftover .msk as a per-dataset mask.
    EXPECT_EQ(ds->GetRasterBand(1)->GetOverviewCount(), 0);
    EXPECT_NE(ds->GetRasterBand(1)->GetMaskFlags(), GMF_PER_DATASET);
    for (const std::string &entry : Entries(directory)) {
      EXPECT_EQ(entry.find(".ovr"), std::string::npos) << entry;
      EXPECT_EQ(entry.find(".msk"), std::string::npos) << entry;
      EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
    }
  }
}

TEST_F(VsimemOutput, NetcdfThereIsRefusedBeforeAnythingIsWritten) {
  // The netCDF library writes local files only: named, up front, not as its own failure on a
  // temporary name.
  const std::string path = std::string(kDirectory) + "/a.nc";
  try {
    Warp(path);
    ADD_FAILURE() << "a netCDF output in /vsimem/ was taken";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("the netCDF library writes only local files"),
              std::string::npos)
        << e.what();
  }
  // Neither an output nor a temporary file may be left; the input, one level up, is not listed.
  EXPECT_TRUE(Entries(kDirectory).empty());
}

// A 50 x 40 Float32 GeoTIFF in /vsimem/ of 16 x 16 tiles, two bands, values v(x, y, band).
std::unique_ptr<GDALDataset> TiledFloats(const std::string &path,
                                         float (*v)(int x, int y, int band)) {
  GDALAllRegister();
  // 50 x 40 pixels make 4 x 3 tiles, the last column only 2 pixels wide and the last row 8 high,
  // so windows also meet partial blocks.
  const char *const options[] = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", nullptr};
  std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), 50, 40, 2, GDT_Float32, const_cast<char **>(options)));
  std::vector<float> values(50 * 40);
  for (int band = 1; band <= 2; ++band) {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x)
        values[static_cast<std::size_t>(y * 50 + x)] = v(x, y, band);
    EXPECT_EQ(ds->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, 50, 40, values.data(), 50, 40,
                                                GDT_Float32, 0, 0, nullptr),
              CE_None);
  }
  return ds;
}

float Base(int x, int y, int band) {
  // Diagonals of NaN, elsewhere quarters that a float holds exactly and that differ from pixel to
  // pixel within a band. Band 2 at (49, 38): 87 % 7 is 3, so (2000 + 1900 + 49) * 0.25 = 987.25.
  return (x + y) % 7 == 0 ? std::numeric_limits<float>::quiet_NaN()
                          : static_cast<float>(band * 1000 + y * 50 + x) * 0.25f;
}

TEST(ReadBack, FindsTheFirstValueThatDiffersInWindowsOfBlocks) {
  std::unique_ptr<GDALDataset> source = TiledFloats("/vsimem/readback/source.tif", Base);
  // Written files that read back differently, or the same with other bytes. The window sizes:
  // one block, two block columns, and the whole band at once.
  struct Case {
    const char *what;
    float (*v)(int, int, int);
    // The message expected, empty where no difference may be found.
    const char *found;
  };
  const Case cases[] = {
      {"the same values", Base, ""},
      {"another NaN and -0 for 0",
       [](int x, int y, int band) {
         if ((x + y) % 7 == 0) {
           // Copied in as bits to fix the payload. The case expects no difference, so any NaN must
           // match any other and a comparison of bytes would fail it.
           const std::uint32_t bits = 0x7fc01234U;  // a NaN of another payload
           float nan = 0;
           std::memcpy(&nan, &bits, sizeof nan);
           return nan;
         }
         return x == 0 && y == 0 ? -0.0f : Base(x, y, band);
       },
       ""},
      {"one value in band 2's last block",
       [](int x, int y, int band) {
         return band == 2 && x == 49 && y == 38 ? 1.5f : Base(x, y, band);
       },
       "band 2 pixel (49, 38) reads back as 1.5, not 987.25"},
      {"a NaN for a value",
       [](int x, int y, int band) {
         // NaN equals no number, so a NaN on one side only must be reported. Base gives (1000 +
         // 150 + 20) * 0.25 = 292.5 here.
         return band == 1 && x == 20 && y == 3 ? std::numeric_limits<float>::quiet_NaN()
                                               : Base(x, y, band);
       },
       "band 1 pixel (20, 3) reads back as nan, not 292.5"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<GDALDataset> out = TiledFloats("/vsimem/readback/out.tif", c.v);
    // 1024, 2048 and 1048576 bytes, against 8000 for a whole band. How the band is cut into
    // windows must not change the message.
    for (long long window : {16LL * 16 * 4, 2LL * 16 * 16 * 4, 1LL << 20}) {
      EXPECT_EQ(varnwarp::FirstDifferentValue(*out, *source, 2, GDT_Float32, window), c.found)
          << c.what << ", windows of " << window << " bytes";
    }
  }
  VSIRmdirRecursive("/vsimem/readback");
}

}  // namespace
