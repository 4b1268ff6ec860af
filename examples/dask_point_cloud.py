#!/usr/bin/python3
"""Projects a synthetic point cloud on a Dask cluster and prints the rate.

The points (uniform over a polar cap) are made on the workers from a seeded
generator, block by block, so nothing large is stored or sent; the result is
reduced on the workers to a few numbers. Without --scheduler the script
starts a local cluster of --workers processes.

    PYTHONPATH=build/python /usr/bin/python3 examples/dask_point_cloud.py --workers 4
    /usr/bin/python3 examples/dask_point_cloud.py --scheduler tcp://SCHEDULER:8786

Every worker needs the package varn importable (installed, or on PYTHONPATH).
"""

import argparse
import pathlib
import time

import dask
import dask.array as da
import distributed

import varn
import varn.dask

HERE = pathlib.Path(__file__).resolve().parent


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--label", default=str(HERE / "mars-north.map"), help="label file (default: %(default)s)"
    )
    parser.add_argument(
        "--points", type=float, default=1e8, help="points in the cloud (default: 1e8)"
    )
    parser.add_argument("--chunk", type=float, default=5e6, help="points per block (default: 5e6)")
    parser.add_argument(
        "--seed", type=int, default=20261221, help="generator seed (default: %(default)s)"
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://host:8786")
    where.add_argument("--workers", type=int, default=2, help="local worker processes (default: 2)")
    args = parser.parse_args()

    label = varn.read_label(args.label)
    projection = varn.Projection(label)
    lo, hi = projection.minimum_latitude, projection.maximum_latitude
    n, chunk = int(args.points), int(args.chunk)

    if args.scheduler:
        client = distributed.Client(args.scheduler)
    else:
        cluster = distributed.LocalCluster(
            n_workers=args.workers, threads_per_worker=1, dashboard_address=None
        )
        client = distributed.Client(cluster)
    workers = len(client.scheduler_info()["workers"])
    print(f"{n:.3g} points in blocks of {chunk:.3g} on {workers} workers; label {args.label}")

    def cloud():
        state = da.random.RandomState(args.seed)
        return state.uniform(lo, hi, size=n, chunks=chunk), state.uniform(
            0.0, 360.0, size=n, chunks=chunk
        )

    # The generator alone, for comparison: what the cluster spends making points.
    lat, lon = cloud()
    start = time.perf_counter()
    dask.compute(lat.sum(), lon.sum())
    made = time.perf_counter() - start

    lat, lon = cloud()
    x, y = varn.dask.forward(label, lat, lon)
    lat2, lon2 = varn.dask.inverse(label, x, y)
    start = time.perf_counter()
    finite, worst = dask.compute(da.isfinite(x).sum(), abs(lat2 - lat).max())
    both = time.perf_counter() - start

    print(f"generating alone: {made:.2f} s")
    print(
        f"generating, forward and inverse: {both:.2f} s; {finite} finite points; "
        f"largest latitude round-trip error {worst:.3g} degrees"
    )
    rate = n / max(both - made, 1e-9) / workers
    print(
        f"points per second per worker, forward and inverse: {rate:.3g} "
        f"(with the generator: {n / both / workers:.3g})"
    )
    client.close()


if __name__ == "__main__":
    main()
