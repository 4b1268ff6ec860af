#!/usr/bin/python3
"""varnwarp's point kernels beside gdalwarp's on the same interpolation: the
job of warp_accuracy.py (a smooth function of the point on Mars on a global
half-degree grid, onto the label's polar map at 5 and 20 km), gdalwarp with
the exact transformer and its kernel not widened (-et 0 -wo XSCALE=1 -wo
YSCALE=1). Over the pixels whose kernel lies four input pixels clear of the
seam (180 E) and the pole, prints the largest and root-mean-square
|varnwarp - gdalwarp|, how many pixels differ by more than 1e-10, and how far
(in input pixels, along each axis) those lie at most from an input pixel's
centre, and the largest difference of the others.

  kernels_beside_gdalwarp.py LABEL PROJ_STRING      (VARNWARP names the tool)"""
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
GEOGRAPHIC = f"+proj=longlat +a={A} +b={B} +no_defs"


def f(lat, lon):
    lat, lon = np.radians(lat), np.radians(lon)
    return P[0] * np.cos(lat) * np.cos(lon) + P[1] * np.cos(lat) * np.sin(lon) + P[2] * np.sin(lat)


def write_source(path):
    columns, rows = int(360 / STEP), int(180 / STEP)
    lon, lat = np.meshgrid(
        -180 + (np.arange(columns) + 0.5) * STEP, 90 - (np.arange(rows) + 0.5) * STEP
    )
    ds = gdal.GetDriverByName("GTiff").Create(path, columns, rows, 1, gdal.GDT_Float64)
    ds.SetGeoTransform([-180, STEP, 0, 90, 0, -STEP])
    srs = osr.SpatialReference()
    srs.ImportFromProj4(GEOGRAPHIC)
    ds.SetSpatialRef(srs)
    ds.GetRasterBand(1).WriteArray(f(lat, lon))


def main():
    label, proj = sys.argv[1], sys.argv[2]
    tool = os.environ.get("VARNWARP", "varnwarp")
    work = tempfile.mkdtemp()
    source = os.path.join(work, "in.tif")
    write_source(source)
    to_ground = pyproj.Transformer.from_crs(
        pyproj.CRS(proj), pyproj.CRS(GEOGRAPHIC), always_xy=True
    )
    print(
        "varnwarp against gdalwarp -et 0 -wo XSCALE=1 -wo YSCALE=1, pixels four input pixels "
        "clear of the seam and the pole:"
    )
    print()
    print(
        "| map | method | pixels | max | rms | pixels over 1e-10 | their max | "
        "their farthest from an input centre (u, v) | the others' max |"
    )
    print("|---|---|---|---|---|---|---|---|---|")
    for res in (5000, 20000):
        for method in ("bilinear", "cubic", "lanczos"):
            ours = os.path.join(work, f"ours-{method}-{res}.tif")
            theirs = os.path.join(work, f"gdal-{method}-{res}.tif")
            subprocess.run(
                [tool, "-q", "-r", method, "--resolution", str(res), label, source, ours],
                check=True,
            )
            out = gdal.Open(ours)
            gt = out.GetGeoTransform()
            nx, ny = out.RasterXSize, out.RasterYSize
            te = [gt[0], gt[3] + ny * gt[5], gt[0] + nx * gt[1], gt[3]]
            subprocess.run(
                ["gdalwarp", "-q", "-et", "0", "-wo", "XSCALE=1", "-wo", "YSCALE=1"]
                + ["-r", method, "-t_srs", proj, "-te"]
                + [repr(e) for e in te]
                + ["-ts", str(nx), str(ny), source, theirs],
                check=True,
            )
            x, y = np.meshgrid(
                gt[0] + (np.arange(nx) + 0.5) * gt[1], gt[3] + (np.arange(ny) + 0.5) * gt[5]
            )
            lon, lat = to_ground.transform(x, y)
            seam = (180 - np.abs((lon + 180) % 360 - 180)) / STEP
            clear = (seam > 4) & ((90 - lat) / STEP > 4)
            d = np.abs(out.ReadAsArray() - gdal.Open(theirs).ReadAsArray())[clear]
            # Continuous input pixel coordinates, centres on integers.
            u = ((lon + 180) / STEP - 0.5)[clear]
            v = ((90 - lat) / STEP - 0.5)[clear]
            over = d > 1e-10
            far = "-"
            if over.any():
                du = np.abs(u - np.round(u))[over].max()
                dv = np.abs(v - np.round(v))[over].max()
                far = f"{du:.3f}, {dv:.3f}"
            print(
                f"| {res / 1000:g} km, {nx} x {ny} | {method} | {d.size} | {d.max():.2g} | "
                f"{np.sqrt((d ** 2).mean()):.2g} | {over.sum()} | "
                f"{d[over].max() if over.any() else 0:.2g} | {far} | {d[~over].max():.2g} |"
            )


if __name__ == "__main__":
    main()
