#!/usr/bin/python3
"""Writes a synthetic global mosaic of Mars as a GeoTIFF on a latitude-longitude
grid: rolling terrain made of waves over the sphere (seamless at the date line
and the poles, since it is a function of the point in space) and a bright
polar cap cut by spiral troughs in the north.

  make_mosaic.py [--columns N] [--type Byte|Float32] [--west -180|0] OUTPUT

The grid has N columns and N/2 rows (default 1440, a quarter degree) and
covers the globe from longitude WEST; the CRS is geographic on the Mars
ellipsoid (IAU 2000 radii)."""
import argparse

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()
A, B = 3396190.0, 3376200.0


def terrain(lat, lon):
    """Smooth terrain, about -0.3..0.45, from waves over the unit sphere."""
    x, y, z = np.cos(lat) * np.cos(lon), np.cos(lat) * np.sin(lon), np.sin(lat)
    rng = np.random.default_rng(2026)
    total = np.zeros_like(lat)
    for k in range(40):
        d = rng.normal(size=3)
        d /= np.linalg.norm(d)
        frequency = 2.0 * 1.1 ** k
        total += np.sin(frequency * (x * d[0] + y * d[1] + z * d[2]) + rng.uniform(0, 6.3)) / (
            frequency ** 0.7)
    return total / 5.0


def cap(lat, lon):
    """The north polar cap: 1 on the ice, 0 off it, with spiral troughs."""
    colatitude = np.degrees(np.pi / 2 - lat)
    swirl = np.sin(np.radians(colatitude * 110.0) + 3.0 * lon)
    edge = 9.0 + 1.5 * np.sin(3 * lon) + 0.8 * np.sin(7 * lon + 1.0)
    ice = np.clip((edge - colatitude) / 1.5, 0.0, 1.0)
    return ice * (0.75 + 0.25 * np.clip(swirl * 3.0, -1.0, 1.0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--columns", type=int, default=1440)
    parser.add_argument("--type", choices=["Byte", "Float32"], default="Byte")
    parser.add_argument("--west", type=float, default=-180.0)
    parser.add_argument("output")
    args = parser.parse_args()
    columns, rows = args.columns, args.columns // 2
    step = 360.0 / columns
    dtype = gdal.GDT_Byte if args.type == "Byte" else gdal.GDT_Float32
    ds = gdal.GetDriverByName("GTiff").Create(args.output, columns, rows, 1, dtype,
                                              ["TILED=YES", "COMPRESS=DEFLATE"])
    ds.SetGeoTransform([args.west, step, 0.0, 90.0, 0.0, -step])
    srs = osr.SpatialReference()
    srs.ImportFromProj4(f"+proj=longlat +a={A} +b={B} +no_defs")
    ds.SetSpatialRef(srs)
    band = ds.GetRasterBand(1)
    lon = np.radians(args.west + (np.arange(columns) + 0.5) * step)
    chunk = max(1, 4_000_000 // columns)
    for row0 in range(0, rows, chunk):
        lat = np.radians(90.0 - (np.arange(row0, min(rows, row0 + chunk)) + 0.5) * step)
        lat2, lon2 = np.meshgrid(lat, lon, indexing="ij")
        ground = np.clip(0.45 + 0.5 * terrain(lat2, lon2), 0.05, 0.8)
        ice = cap(lat2, lon2)
        value = ground * (1 - ice) + (0.85 + 0.1 * ground) * ice
        if dtype == gdal.GDT_Byte:
            value = np.clip(np.round(value * 254.0) + 1.0, 1, 255).astype(np.uint8)
        band.WriteArray(value.astype(np.float32) if dtype != gdal.GDT_Byte else value, 0, row0)
    ds = None


if __name__ == "__main__":
    main()
