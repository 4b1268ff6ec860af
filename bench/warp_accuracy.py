#!/usr/bin/python3
"""Accuracy of varnwarp and gdalwarp against an analytic function: a smooth
function of the point on Mars sampled on a global half-degree grid from
-180 to 180, warped onto the label's polar map at 5 km with each method by
both tools, compared with the function at each pixel centre's ground point
(found by PROJ). Reports the largest error over the whole map, within 300 km
of the pole, and within a degree of longitude of the input's seam (180 E).

  warp_accuracy.py LABEL PROJ_STRING      (VARNWARP names the tool)"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import pyproj
from osgeo import gdal, osr

gdal.UseExceptions()
A, B = 3396190.0, 3376200.0
P = (0.6, 0.48, 0.64)
STEP = 0.5
RES = 5000.0


def f(lat, lon):
    lat, lon = np.radians(lat), np.radians(lon)
    return P[0] * np.cos(lat) * np.cos(lon) + P[1] * np.cos(lat) * np.sin(lon) + P[2] * np.sin(lat)


def main():
    label, proj = sys.argv[1], sys.argv[2]
    tool = os.environ.get("VARNWARP", "varnwarp")
    work = tempfile.mkdtemp()
    columns, rows = int(360 / STEP), int(180 / STEP)
    lon = -180 + (np.arange(columns) + 0.5) * STEP
    lat = 90 - (np.arange(rows) + 0.5) * STEP
    lon2, lat2 = np.meshgrid(lon, lat)
    source = os.path.join(work, "in.tif")
    ds = gdal.GetDriverByName("GTiff").Create(source, columns, rows, 1, gdal.GDT_Float64)
    ds.SetGeoTransform([-180, STEP, 0, 90, 0, -STEP])
    srs = osr.SpatialReference()
    srs.ImportFromProj4(f"+proj=longlat +a={A} +b={B} +no_defs")
    ds.SetSpatialRef(srs)
    ds.GetRasterBand(1).WriteArray(f(lat2, lon2))
    ds = None

    h = np.radians(STEP)
    bounds = {"nearest": h / 2 * (np.hypot(P[0], P[1]) + 1),
              "bilinear": h * h * (np.hypot(P[0], P[1]) + 1) / 8,
              "cubic": 3 / 32 * h ** 3 * (np.hypot(P[0], P[1]) + 1.25),
              # Normalised Lanczos: 1.5435 E(along u) + E(along v), E = D (0.019978 h + 1.8343 h^3 / 6).
              "lanczos": (1.5435 * np.hypot(P[0], P[1]) + 1) * (0.019978 * h + 1.8343 * h ** 3 / 6)}
    print(f"Analytic f = {P[0]} x + {P[1]} y + {P[2]} z of the geodetic normal, input "
          f"{columns} x {rows} ({STEP} degrees), map at {RES / 1000:g} km; largest |error|:")
    print()
    print("| method | where | varnwarp | gdalwarp | varnwarp's bound |")
    print("|---|---|---|---|---|")
    for method in ("nearest", "bilinear", "cubic", "lanczos"):
        ours = os.path.join(work, f"ours-{method}.tif")
        theirs = os.path.join(work, f"gdal-{method}.tif")
        subprocess.run([tool, "-q", "-r", method, "--resolution", str(RES), label, source, ours],
                       check=True)
        out = gdal.Open(ours)
        gt = out.GetGeoTransform()
        nx, ny = out.RasterXSize, out.RasterYSize
        subprocess.run(["gdalwarp", "-q", "-r", "near" if method == "nearest" else method,
                        "-t_srs", proj, "-te", repr(gt[0]), repr(gt[3] + ny * gt[5]),
                        repr(gt[0] + nx * gt[1]), repr(gt[3]), "-ts", str(nx), str(ny), source,
                        theirs], check=True)
        x = gt[0] + (np.arange(nx) + 0.5) * gt[1]
        y = gt[3] + (np.arange(ny) + 0.5) * gt[5]
        x2, y2 = np.meshgrid(x, y)
        t = pyproj.Transformer.from_crs(pyproj.CRS(proj),
                                        pyproj.CRS(f"+proj=longlat +a={A} +b={B} +no_defs"),
                                        always_xy=True)
        plon, plat = t.transform(x2, y2)
        want = f(plat, plon)
        middle = np.hypot(x2, y2) < 300e3
        seam = (np.abs(np.abs(plon) - 180) < 1.0) & (plat < 89)
        for where, mask in (("whole map", np.ones_like(middle)), ("within 300 km of the pole", middle),
                            ("within 1 degree of the seam", seam)):
            e_ours = np.nanmax(np.abs(out.ReadAsArray() - want)[mask])
            e_gdal = np.nanmax(np.abs(gdal.Open(theirs).ReadAsArray() - want)[mask])
            print(f"| {method} | {where} | {e_ours:.2g} | {e_gdal:.2g} | {bounds[method]:.2g} |")


if __name__ == "__main__":
    main()
