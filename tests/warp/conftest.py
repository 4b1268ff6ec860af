"""Shared pieces of varnwarp's end-to-end tests: the built tools, labels made
in the test, synthetic inputs and an independent reference for the map."""
import math
import os
import re
import subprocess

import numpy as np
import pyproj
import pytest
from osgeo import gdal, osr

gdal.UseExceptions()

VARNWARP = os.environ.get("VARNWARP", "varnwarp")
VARNPROJ = os.environ.get("VARNPROJ", "varnproj")

# Mars (IAU 2000 radii), the body of every synthetic input here.
MARS_A = 3396190.0
MARS_B = 3376200.0

# f(point) = P . n(point): a smooth function of the point on the body, with n
# the geodetic unit normal; |P| = 1, so every partial derivative of f in
# latitude or longitude (radians) is at most 1 in magnitude.
P = (0.6, 0.48, 0.64)


def analytic(lat_deg, lon_deg):
    """The test function at geodetic latitude and east longitude, degrees."""
    lat = np.radians(lat_deg)
    lon = np.radians(lon_deg)
    return (P[0] * np.cos(lat) * np.cos(lon) + P[1] * np.cos(lat) * np.sin(lon)
            + P[2] * np.sin(lat))


# The label the tests' labels start from, the bundled Mars example (its radii are MARS_A, MARS_B).
MARS_LABEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                          "mars-north.map")


def label_text(center_lat, center_lon, min_lat, max_lat, latitude_type="Planetocentric",
               direction="PositiveEast", domain=360, min_lon=0.0, max_lon=360.0,
               a=MARS_A, b=MARS_B):
    with open(MARS_LABEL) as f:
        text = f.read()
    group = text[text.index("Group = Mapping"):text.index("End_Group")]
    settings = dict(re.findall(r"^\s*(\w+)\s*=\s*(.*?)\s*$", group, re.M)[1:])
    settings.update(EquatorialRadius=f"{a} <meters>", PolarRadius=f"{b} <meters>",
                    LatitudeType=latitude_type, LongitudeDirection=direction,
                    LongitudeDomain=domain, MinimumLatitude=min_lat, MaximumLatitude=max_lat,
                    MinimumLongitude=min_lon, MaximumLongitude=max_lon,
                    CenterLongitude=center_lon, CenterLatitude=center_lat)
    lines = "".join(f"  {name} = {value}\n" for name, value in settings.items())
    return "Group = Mapping\n" + lines + "End_Group\nEnd\n"


def reference_proj(center_lat, center_lon, latitude_type="Planetocentric",
                   direction="PositiveEast", a=MARS_A, b=MARS_B):
    """The label's map as PROJ writes it, worked out here from the published
    definition (true scale at the planetographic center latitude, or k0 = 1
    at the pole), independently of the tool."""
    lon0 = -center_lon if direction == "PositiveWest" else center_lon
    pole = 90 if center_lat > 0 else -90
    if abs(center_lat) == 90:
        return f"+proj=stere +lat_0={pole} +lon_0={lon0!r} +k_0=1 +a={a!r} +b={b!r} +units=m +no_defs"
    lat_ts = center_lat
    if latitude_type == "Planetocentric":
        lat_ts = math.degrees(math.atan((a / b) ** 2 * math.tan(math.radians(center_lat))))
    return (f"+proj=stere +lat_0={pole} +lat_ts={lat_ts!r} +lon_0={lon0!r} +a={a!r} +b={b!r} "
            "+units=m +no_defs")


def mars_geographic():
    srs = osr.SpatialReference()
    srs.ImportFromProj4(f"+proj=longlat +a={MARS_A!r} +b={MARS_B!r} +no_defs")
    return srs


def write_raster(path, array, geotransform, srs=None, nodata=None, dtype=gdal.GDT_Float64):
    """A GeoTIFF of one band or of a (bands, rows, columns) stack."""
    stack = array if array.ndim == 3 else array[None]
    ds = gdal.GetDriverByName("GTiff").Create(str(path), stack.shape[2], stack.shape[1],
                                              stack.shape[0], dtype)
    ds.SetGeoTransform(geotransform)
    if srs is not None:
        ds.SetSpatialRef(srs)
    for i, plane in enumerate(stack):
        band = ds.GetRasterBand(i + 1)
        if nodata is not None:
            band.SetNoDataValue(nodata)
        band.WriteArray(plane)
    ds = None
    return str(path)


def analytic_grid(west, east, north, south, step):
    """The test function sampled at the pixel centres of a lat-lon grid."""
    columns = int(round((east - west) / step))
    rows = int(round((north - south) / step))
    lon = west + (np.arange(columns) + 0.5) * step
    lat = north - (np.arange(rows) + 0.5) * step
    lon2, lat2 = np.meshgrid(lon, lat)
    return analytic(lat2, lon2), [west, step, 0.0, north, 0.0, -step]


def read(path):
    ds = gdal.Open(str(path))
    return ds, ds.ReadAsArray().astype(np.float64)


def pixel_centres(ds):
    gt = ds.GetGeoTransform()
    x = gt[0] + (np.arange(ds.RasterXSize) + 0.5) * gt[1]
    y = gt[3] + (np.arange(ds.RasterYSize) + 0.5) * gt[5]
    return np.meshgrid(x, y)


def inverse_centres(ds, proj_string):
    """Geodetic latitude and east longitude of each output pixel centre, by PROJ."""
    x, y = pixel_centres(ds)
    geographic = f"+proj=longlat +a={MARS_A!r} +b={MARS_B!r} +no_defs"
    t = pyproj.Transformer.from_crs(pyproj.CRS(proj_string), pyproj.CRS(geographic),
                                    always_xy=True)
    lon, lat = t.transform(x, y)
    return lat, lon


def run(*args, check=True):
    """Runs varnwarp; returns (status, stderr)."""
    result = subprocess.run([VARNWARP, "-q", *map(str, args)], capture_output=True, text=True,
                            timeout=600)
    if check and result.returncode != 0:
        raise AssertionError(f"varnwarp {' '.join(map(str, args))} exited "
                             f"{result.returncode}: {result.stderr}")
    return result.returncode, result.stderr


@pytest.fixture
def workdir(tmp_path):
    return tmp_path


# The north polar map most tests draw: true scale at 71 N, from 60 N to the pole.
NORTH = dict(center_lat=71.0, center_lon=0.0, min_lat=60.0, max_lat=90.0)


@pytest.fixture
def north_setup(workdir):
    """A north polar label and a smooth global Float64 input on Mars:
    (workdir, label path, input path)."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    return workdir, label, source


def write_label(directory, name, **kwargs):
    path = directory / name
    path.write_text(label_text(**kwargs))
    return str(path)


@pytest.fixture
def byte_job(workdir):
    """A global 2-degree Byte input of random values 1 to 254 (no nodata, 255 nowhere) with
    a patch of 7 from 86 N to 78 N, the north polar label, and a directory for each tool's
    output."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values = np.random.default_rng(23).integers(1, 255, size=(90, 180)).astype(np.uint8)
    values[2:6, 30:70] = 7
    source = write_raster(workdir / "in.tif", values, [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0],
                          mars_geographic(), dtype=gdal.GDT_Byte)
    (workdir / "ours").mkdir()
    (workdir / "theirs").mkdir()
    return workdir, label, source, values
