#!/usr/bin/env python3
"""varn.dask.warp on a LocalCluster of N worker processes against varnwarp -j N
on the same job, in one run; rioxarray's reproject on the same job; the
scheduler's cost per task; and the source read through /vsicurl/ from a small
HTTP server of this script's that answers range requests, to show that the
workers need no shared disk and read only their windows.

The job: a synthetic global Float32 mosaic of Mars (examples/mosaic/
make_mosaic.py, --columns C) onto examples/mars-north.map at --size S x S
(default 20,000), --method (default bilinear). varnwarp writes its GeoTIFF;
the cluster writes a Zarr store (a chunk per task) and then assembles the
same GeoTIFF from it, timed apart; both outputs are compared to the bit.
Wall times are of one run each, on a machine that may be shared: the load
average is printed before and after.

    PYTHONPATH=build/python bench/dask_warp.py [--build build] [--workers 8]
        [--size 20000] [--tile 2048] [--columns 7200] [--method bilinear]
"""

from __future__ import annotations

import argparse
import http.server
import os
import pathlib
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from typing import Any, List, Tuple

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
LABEL = ROOT / "examples" / "mars-north.map"


def load() -> str:
    return " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


class RangeHandler(http.server.SimpleHTTPRequestHandler):
    """Serves a folder's files with HTTP range requests, counting the bytes sent."""

    served = 0
    requests = 0
    lock = threading.Lock()

    def log_message(self, format: str, *args: Any) -> None:  # quiet
        pass

    def do_GET(self) -> None:
        path = pathlib.Path(self.translate_path(self.path))
        if not path.is_file():
            self.send_error(404)
            return
        size = path.stat().st_size
        start, end = 0, size - 1
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        if match:
            start = int(match.group(1))
            end = min(int(match.group(2)) if match.group(2) else size - 1, size - 1)
            if start >= size:
                self.send_error(416)
                return
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        else:
            self.send_response(200)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        with open(path, "rb") as file:
            file.seek(start)
            data = file.read(end - start + 1)
        self.wfile.write(data)
        with RangeHandler.lock:
            RangeHandler.served += len(data)
            RangeHandler.requests += 1

    def do_HEAD(self) -> None:
        path = pathlib.Path(self.translate_path(self.path))
        if not path.is_file():
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(path.stat().st_size))
        self.end_headers()


def same_files(a: str, b: str) -> bool:
    from osgeo import gdal

    one, two = gdal.Open(a), gdal.Open(b)
    step = 2048
    for y in range(0, one.RasterYSize, step):
        h = min(step, one.RasterYSize - y)
        p = one.ReadAsArray(0, y, one.RasterXSize, h)
        q = two.ReadAsArray(0, y, two.RasterXSize, h)
        if not np.array_equal(p.view(np.uint8), q.view(np.uint8)):
            return False
    return True


def same_zarr(store: str, tif: str) -> bool:
    import zarr
    from osgeo import gdal

    array = zarr.open_group(store, mode="r")["map"]
    ds = gdal.Open(tif)
    step = array.chunks[0]
    for y in range(0, ds.RasterYSize, step):
        h = min(step, ds.RasterYSize - y)
        if not np.array_equal(
            array[y : y + h, :].view(np.uint8),
            ds.ReadAsArray(0, y, ds.RasterXSize, h).view(np.uint8),
        ):
            return False
    return True


def peak_rss_mb() -> float:
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def noop(i: int) -> int:
    return i


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--size", type=int, default=20000)
    parser.add_argument("--tile", type=int, default=2048)
    parser.add_argument("--columns", type=int, default=7200)
    parser.add_argument("--method", default="bilinear")
    parser.add_argument("--tasks", type=int, default=20000, help="no-op tasks timed")
    parser.add_argument("--skip-rioxarray", action="store_true")
    args = parser.parse_args()

    import distributed

    import varn
    import varn.dask as vd

    varnwarp = pathlib.Path(args.build) / "bin" / "varnwarp"
    work = pathlib.Path(tempfile.mkdtemp(prefix="varn-dask-bench-"))
    n, size = args.workers, args.size
    rows: List[Tuple[str, str]] = []
    print(f"load average before: {load()}", flush=True)
    try:
        mosaic = work / "mosaic.tif"
        subprocess.run(
            [
                sys.executable,
                str(ROOT / "examples" / "mosaic" / "make_mosaic.py"),
                "--columns",
                str(args.columns),
                "--type",
                "Float32",
                str(mosaic),
            ],
            check=True,
        )
        job = ["-r", args.method, "-ts", str(size), str(size)]

        # varnwarp -j N, its peak memory as /usr/bin/time counts it.
        out = work / "varnwarp.tif"
        timing = work / "time"
        start = time.monotonic()
        subprocess.run(
            [
                "/usr/bin/time",
                "-f",
                "%M",
                "-o",
                str(timing),
                str(varnwarp),
                "-q",
                "-j",
                str(n),
                *job,
                str(LABEL),
                str(mosaic),
                str(out),
            ],
            check=True,
        )
        t_tool = time.monotonic() - start
        tool_rss = int(timing.read_text().split()[-1]) / 1024
        rows.append((f"varnwarp -j {n} (GeoTIFF)", f"{t_tool:.2f} s, peak {tool_rss:.0f} MB"))
        print(rows[-1], flush=True)

        os.environ.setdefault("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR")
        os.environ.setdefault("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".tif")
        with distributed.LocalCluster(
            n_workers=n,
            threads_per_worker=1,
            processes=True,
            dashboard_address=None,
            silence_logs=40,
            memory_limit=0,
        ) as cluster, distributed.Client(cluster) as client:
            client.run(lambda: varn.__file__)  # workers up, the package imported

            start = time.monotonic()
            lazy = vd.warp(mosaic, LABEL, size=(size, size), resampling=args.method, tile=args.tile)
            tasks = lazy.data.npartitions
            t_graph = time.monotonic() - start
            store = str(work / "map.zarr")
            vd.to_zarr(lazy, store)
            t_dask = time.monotonic() - start
            worker_rss = client.run(
                lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
            )
            rows.append(
                (
                    f"varn.dask.warp, {n} workers -> Zarr",
                    f"{t_dask:.2f} s ({t_graph:.2f} s making the job), {tasks} tasks, "
                    f"peak {max(worker_rss.values()):.0f} MB a worker; "
                    f"throughput {t_tool / t_dask:.2f} of varnwarp's",
                )
            )
            print(rows[-1], flush=True)
            start = time.monotonic()
            tif = vd.zarr_to_geotiff(store, work / "assembled.tif")
            t_tif = time.monotonic() - start
            rows.append(("GeoTIFF assembled from the store (one process)", f"{t_tif:.2f} s"))
            rows.append(
                (
                    "Zarr and assembled GeoTIFF equal varnwarp's to the bit",
                    str(same_zarr(store, str(out)) and same_files(tif, str(out))),
                )
            )
            print(rows[-2:], flush=True)
            shutil.rmtree(store)
            os.unlink(tif)

            # The scheduler's cost per task: no-op tasks through the same cluster.
            start = time.monotonic()
            distributed.wait(client.map(noop, range(args.tasks), pure=False))
            per_task = (time.monotonic() - start) / args.tasks
            rows.append(
                (
                    f"scheduler, {args.tasks} no-op tasks on {n} workers",
                    f"{per_task * 1e3:.3f} ms a task ({1 / per_task:.0f} tasks/s)",
                )
            )
            print(rows[-1], flush=True)

            # The source through /vsicurl/: the polar cap above 80 degrees only.
            server = http.server.ThreadingHTTPServer(
                ("127.0.0.1", 0),
                lambda *a, **k: RangeHandler(*a, directory=str(work), **k),  # type: ignore
            )
            threading.Thread(target=server.serve_forever, daemon=True).start()
            try:
                url = f"/vsicurl/http://127.0.0.1:{server.server_address[1]}/mosaic.tif"
                cap = 590000.0  # about 80 degrees north on the map, metres
                extent = (-cap, -cap, cap, cap)
                cap_size = min(size, 8000)

                def warp_cap(source):
                    """The polar cap of `source` on the map, the same for both sources."""
                    return vd.warp(
                        source,
                        LABEL,
                        extent=extent,
                        size=(cap_size, cap_size),
                        resampling=args.method,
                        tile=args.tile,
                    )

                local = warp_cap(mosaic)
                want = local.values
                RangeHandler.served = RangeHandler.requests = 0
                start = time.monotonic()
                remote = warp_cap(url)
                got = remote.values
                t_remote = time.monotonic() - start
                whole = mosaic.stat().st_size
                rows.append(
                    (
                        f"/vsicurl/ source, cap above ~80 deg, {cap_size}^2 on {n} workers",
                        f"{t_remote:.2f} s, {RangeHandler.requests} range requests, "
                        f"{RangeHandler.served / 2**20:.1f} MB served of a "
                        f"{whole / 2**20:.1f} MB file ({RangeHandler.served / whole:.1%}), "
                        f"same bits as the local file: "
                        f"{np.array_equal(got.view(np.uint8), want.view(np.uint8))}",
                    )
                )
                print(rows[-1], flush=True)
            finally:
                server.shutdown()
        os.unlink(out)

        if not args.skip_rioxarray:
            try:
                import rioxarray
                from affine import Affine
                from rasterio.enums import Resampling
            except ImportError:
                rows.append(("rioxarray", "not installed"))
            else:
                session = varn._varn.WarpSession(LABEL, [mosaic], job)
                gt = session.geotransform
                source = rioxarray.open_rasterio(mosaic, masked=False)
                start = time.monotonic()
                warped = source.rio.reproject(
                    session.crs_wkt,
                    shape=(size, size),
                    transform=Affine.from_gdal(*gt),
                    resampling=getattr(Resampling, args.method),
                    num_threads=n,
                )
                warped.values  # computed
                t_rio = time.monotonic() - start
                rows.append(
                    (
                        f"rioxarray reproject, num_threads={n}, in memory",
                        f"{t_rio:.2f} s; varn.dask.warp's throughput {t_rio / t_dask:.2f} of it",
                    )
                )
                print(rows[-1], flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"load average after: {load()}")
    print()
    for name, value in rows:
        print(f"| {name} | {value} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
