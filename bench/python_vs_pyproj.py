#!/usr/bin/python3
"""Times varn.Projection.forward and inverse against pyproj on the same points.

One run, same points, same parameters on both sides, for two labels: the
WGS 84 north polar stereographic projection with true scale at 71 N
(+proj=stere +lat_0=90 +lat_ts=71 +ellps=WGS84), and Mars north polar with
planetocentric latitudes and positive-west longitudes, against the PROJ
pipeline that varnproj --proj-string writes for it (an axisswap step, +geoc).
Prints the median (or with --best the fastest) of --repeat runs of each call,
the ratios varn / pyproj single-threaded and with threads=0, and the speed-up
of threads=0 over one thread against 0.6 times the core count; varn both
with new output arrays each call and with out= arrays reused.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_vs_pyproj.py [--points 1e7]

Needs Debian's python3-pyproj.
"""

import argparse
import os
import pathlib
import statistics
import time

import numpy as np
import pyproj

import varn

ROOT = pathlib.Path(__file__).resolve().parents[1]


def label_file(path, **changes):
    """The label file at ROOT / `path`, with keywords of its Mapping group changed."""
    label = varn.read_label(ROOT / path)
    for name, value in changes.items():
        label["Mapping"][name] = value
    return label


# The tests' base label (WGS 84, north, true scale at 71 N), longitudes -180 to 180.
LABEL = label_file(
    "tests/data/earth-north.map",
    LongitudeDomain="180",
    MinimumLongitude="-180",
    MaximumLongitude="180",
)
PROJ = "+proj=stere +lat_0=90 +lat_ts=71 +lon_0=0 +ellps=WGS84"

# The Mars example (planetocentric, north, true scale at 71), positive west.
MARS_WEST = label_file("examples/mars-north.map", LongitudeDirection="PositiveWest")
# As varnproj --proj-string writes it for MARS_WEST.
MARS_WEST_PROJ = (
    "+proj=pipeline +step +proj=axisswap +order=-1,2 +step +proj=stere +lat_0=90 "
    "+lat_ts=71.20727368013546 +lon_0=0 +a=3396190 +b=3376200 +geoc +units=m"
)


def run_time(call, repeat, best):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times) if best else statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=float, default=1e7, help="number of points (default: 1e7)")
    parser.add_argument("--repeat", type=int, default=5, help="runs of each call (default: 5)")
    parser.add_argument(
        "--best", action="store_true", help="the fastest run of each call, not the median"
    )
    parser.add_argument(
        "--sweep",
        action="store_true",
        help="also the speed-up over one thread for 2, 4, 8, ... threads (out= arrays)",
    )
    args = parser.parse_args()
    n = int(args.points)

    rng = np.random.default_rng(71)
    lat = rng.uniform(60.0, 90.0, n)
    lon = rng.uniform(-180.0, 180.0, n)
    cases = [
        (
            "Earth, WGS 84",
            LABEL,
            PROJ,
            pyproj.Transformer.from_crs("+proj=longlat +ellps=WGS84", PROJ, always_xy=True),
        ),
        (
            "Mars, planetocentric, positive west",
            MARS_WEST,
            MARS_WEST_PROJ,
            pyproj.Transformer.from_pipeline(MARS_WEST_PROJ),
        ),
    ]
    print(
        f"{n:.3g} points; varn against pyproj {pyproj.__version__} (PROJ {pyproj.proj_version_str})"
    )
    cores = varn.cpu_threads()
    buffers = (np.empty(n), np.empty(n))
    rows = []
    for label_name, label, definition, rival in cases:
        proj = varn.Projection(label)
        x, y = proj.forward(lat, lon)
        px, py = rival.transform(lon, lat)
        back = proj.inverse(x, y)
        plon, plat = rival.transform(x, y, direction="INVERSE")
        forward_gap = max(np.abs(x - px).max(), np.abs(y - py).max())
        lon_gap = np.abs((back[1] - plon + 180) % 360 - 180).max()
        inverse_gap = max(np.abs(back[0] - plat).max(), lon_gap)
        print(
            f"{label_name} ({definition}): largest difference forward {forward_gap:.3g} m, "
            f"inverse {inverse_gap:.3g} degrees"
        )
        for name, ours, theirs in [
            (
                "forward",
                lambda t, o=None: proj.forward(lat, lon, threads=t, out=o),
                lambda: rival.transform(lon, lat),
            ),
            (
                "inverse",
                lambda t, o=None: proj.inverse(x, y, threads=t, out=o),
                lambda: rival.transform(x, y, direction="INVERSE"),
            ),
        ]:
            t_rival = run_time(theirs, args.repeat, args.best)
            for outputs, o in (("new arrays", None), ("out= arrays", buffers)):
                t_one = run_time(lambda: ours(1, o), args.repeat, args.best)
                t_all = run_time(lambda: ours(0, o), args.repeat, args.best)
                rows.append((label_name, name, outputs, t_rival, t_one, t_all))

    statistic = "fastest" if args.best else "median"
    load = os.getloadavg()[0]
    print(
        f"\n{statistic} of {args.repeat} runs, seconds; {cores} cores for threads=0; "
        f"load average {load:.1f}"
    )
    print(
        "| label | call | outputs | pyproj | varn, 1 thread | varn, threads=0 | 1 thread / pyproj "
        f"| threads=0 / pyproj | speed-up of threads=0 (target {0.6 * cores:.1f}) |"
    )
    print("|---|---|---|---|---|---|---|---|---|")
    for label_name, name, outputs, t_rival, t_one, t_all in rows:
        print(
            f"| {label_name} | {name} | {outputs} | {t_rival:.3f} | {t_one:.4f} | {t_all:.4f} | "
            f"{t_one / t_rival:.3f} | {t_all / t_rival:.4f} | {t_one / t_all:.1f} |"
        )

    if args.sweep:
        counts = [t for t in (1, 2, 4, 8) if t < cores] + [cores]
        print(
            f"\nspeed-up over one thread, Earth, out= arrays, {statistic} of {args.repeat} runs; "
            f"load average {os.getloadavg()[0]:.1f}"
        )
        print("| call | " + " | ".join(f"{t} thread{'s' if t > 1 else ''}" for t in counts) + " |")
        print("|---|" + "---|" * len(counts))
        proj = varn.Projection(LABEL)
        x, y = proj.forward(lat, lon)
        for name, call in [
            ("forward", lambda t: proj.forward(lat, lon, threads=t, out=buffers)),
            ("inverse", lambda t: proj.inverse(x, y, threads=t, out=buffers)),
        ]:
            times = [run_time(lambda: call(t), args.repeat, args.best) for t in counts]
            cells = " | ".join(f"{times[0] / t:.1f}" for t in times)
            print(f"| {name} | {cells} |")


if __name__ == "__main__":
    main()
