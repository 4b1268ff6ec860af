"""varnproj's PROJ string, WKT and scale factors, checked by PROJ itself.

For every bundled example and a table of labels, the PROJ string that
`varnproj --proj-string` writes is handed to `proj`, and the WKT of `varnproj
--wkt` to `projinfo` (which must take it without a warning) and to `cs2cs`
(from the WKT's own geographic base CRS); both must give varnproj's x and y to
1e-6 m on a table of points. `proj` reads the label's conventions through the
string itself (+geoc, the axisswap step); for cs2cs the test first turns
planetocentric latitudes planetographic and west longitudes east, as the
WKT's REMARK says. `proj -I` on the string inverts varnproj's x and y as
`varnproj -I` does. The scale factors of `varnproj -S` must be PROJ's own
(pyproj's Proj.get_factors on the string's stere step, fed planetographic
east coordinates).

    python3 proj_interop_test.py VARNPROJ EXAMPLES_DIR [TEST...]
"""

import math
import os
import shutil
import re
import subprocess
import sys
import tempfile
import unittest

VARNPROJ = None
EXAMPLES = None


def base_settings():
    """The tests' base label, a north polar Earth map (true scale at 71), shared
    with the other tests: the keywords of tests/data/earth-north.map."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "earth-north.map")) as f:
        text = f.read()
    group = text[text.index("Group = Mapping"):text.index("End_Group")]
    return dict(re.findall(r"^\s*(\w+)\s*=\s*(.*?)\s*$", group, re.M)[1:])


BASE = base_settings()

LABELS = {
    "north, variant B": {},
    "south, variant B, 180 domain": {"CenterLatitude": "-71", "CenterLongitude": "45",
                                     "LongitudeDomain": "180"},
    "north, variant A, center 270": {"CenterLatitude": "90", "CenterLongitude": "270"},
    "south, variant A beyond the pole": {"CenterLatitude": "-100", "CenterLongitude": "-20"},
    "planetocentric north, variant B": {"EquatorialRadius": "3396190 <meters>",
                                        "PolarRadius": "3376200 <meters>",
                                        "LatitudeType": "Planetocentric",
                                        "CenterLatitude": "75"},
    "planetocentric south, variant A, kilometers": {"EquatorialRadius": "3396.19 <km>",
                                                    "PolarRadius": "3376.2 <km>",
                                                    "LatitudeType": "Planetocentric",
                                                    "CenterLatitude": "-90"},
    "west, variant B, 180 domain": {"LongitudeDirection": "PositiveWest",
                                    "LongitudeDomain": "180", "CenterLongitude": "30",
                                    "CenterLatitude": "80"},
    "west planetocentric south, variant B": {"LongitudeDirection": "PositiveWest",
                                             "LatitudeType": "Planetocentric",
                                             "EquatorialRadius": "3396190 <meters>",
                                             "PolarRadius": "3376200 <meters>",
                                             "CenterLongitude": "-135",
                                             "CenterLatitude": "-65"},
    "sphere north, variant B": {"EquatorialRadius": "1737400 <meters>",
                                "PolarRadius": "1737400 <meters>", "CenterLatitude": "60"},
    "flattened body in megameters, variant A": {"EquatorialRadius": "71.492 <Mm>",
                                                "PolarRadius": "66.854 <Mm>",
                                                "CenterLatitude": "90", "Target": "Jupiter"},
}

# Latitudes of the projection's own hemisphere (negated on a south polar
# label), from its pole to 30 degrees into the far one; longitudes offsets.
OWN_LATITUDES = [90, 89.5, 80.5, 71, 60, 30, 0, -30]
LONGITUDES = [-180, -45, 0, 13.7, 90, 200, 359]

UNIT_METERS = {"meters": 1.0, "km": 1000.0, "Mm": 1e6}


def run(args, text=""):
    result = subprocess.run(args, input=text, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout, result.stderr


def label_text(settings):
    lines = ["Group = Mapping"]
    lines += ["  %s = %s" % (k, v) for k, v in settings.items()]
    return "\n".join(lines + ["End_Group", "End", ""])


def mapping_of(path):
    """The Mapping keywords of a label file: name -> value text (unit kept)."""
    out = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for line in lines:
        m = re.match(r"\s*(\w+)\s*=\s*(.*?)\s*$", line)
        if m and m.group(1) not in ("Group", "Object"):
            out[m.group(1)] = m.group(2)
    return out


def numbers(text, columns=2):
    rows = []
    for line in text.splitlines():
        fields = line.split()
        rows.append([float(f) for f in fields[:columns]])
    return rows


class Label:
    def __init__(self, path):
        self.path = path
        m = mapping_of(path)
        radius = m["EquatorialRadius"].split()
        self.a = float(radius[0])
        self.b = float(m["PolarRadius"].split()[0])
        unit = radius[1].strip("<>") if len(radius) > 1 else "meters"
        self.meters = UNIT_METERS[unit]
        self.centric = m["LatitudeType"] == "Planetocentric"
        self.west = m["LongitudeDirection"] == "PositiveWest"
        self.south = float(m["CenterLatitude"]) < 0
        sign = -1 if self.south else 1
        self.points = [(sign * lat, lon) for lat in OWN_LATITUDES for lon in LONGITUDES]

    def graphic_east(self, lat, lon):
        """The point in the WKT's base CRS: planetographic latitude, east longitude."""
        if self.centric and abs(lat) != 90:
            lat = math.degrees(math.atan((self.a / self.b) ** 2 * math.tan(math.radians(lat))))
        return lat, -lon if self.west else lon


def base_geogcrs(wkt):
    """The PROJCRS's BASEGEOGCRS as a GEOGCRS of its own: latitude, then east longitude."""
    start = wkt.index("BASEGEOGCRS[")
    depth, end = 0, start
    for end in range(start, len(wkt)):
        depth += {"[": 1, "]": -1}.get(wkt[end], 0)
        if depth == 0 and wkt[end] == "]":
            break
    body = wkt[start + len("BASE"):end]
    return (body + ',CS[ellipsoidal,2],AXIS["latitude",north,ORDER[1]],'
            'AXIS["longitude",east,ORDER[2]],ANGLEUNIT["degree",0.0174532925199433]]')


class ProjReproducesVarnproj(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.labels = {}
        for name in sorted(os.listdir(EXAMPLES)):
            if name.endswith(".map"):
                cls.labels["example " + name] = Label(os.path.join(EXAMPLES, name))
        for i, (name, changes) in enumerate(LABELS.items()):
            settings = dict(BASE)
            settings.update(changes)
            path = os.path.join(cls.dir.name, "label%d.map" % i)
            with open(path, "w", encoding="utf-8") as f:
                f.write(label_text(settings))
            cls.labels[name] = Label(path)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def varnproj_xy(self, label):
        text = "".join("%r %r\n" % p for p in label.points)
        status, out, err = run([VARNPROJ, label.path], text)
        self.assertEqual(status, 0, err)
        return numbers(out)

    def assert_close(self, label, got, expected, what):
        tolerance = 1e-6 / label.meters  # 1e-6 m in the label's unit
        self.assertEqual(len(got), len(expected), what)
        for point, g, e in zip(label.points, got, expected):
            for i in range(2):
                self.assertLessEqual(abs(g[i] - e[i]), tolerance,
                                     "%s at %s: %r, varnproj %r" % (what, point, g, e))

    def test_proj_string(self):
        for name, label in self.labels.items():
            with self.subTest(label=name):
                status, out, err = run([VARNPROJ, "--proj-string", label.path])
                self.assertEqual(status, 0, err)
                lines = out.splitlines()
                self.assertTrue(all(line.startswith("#") for line in lines[:-1]), out)
                definition = lines[-1].split()
                self.assertIn("+proj=stere", definition)
                self.assertEqual("+geoc" in definition, label.centric, out)
                self.assertEqual("+proj=axisswap" in definition, label.west, out)
                text = "".join("%r %r\n" % p for p in label.points)
                status, out, err = run(["proj", "-r", "-f", "%.17g"] + definition, text)
                self.assertEqual(status, 0, err)
                self.assertEqual(err, "")
                self.assert_close(label, numbers(out), self.varnproj_xy(label), "proj")

    def test_inverse(self):
        """proj -I on the same string gives varnproj -I's latitude and longitude."""
        for name, label in self.labels.items():
            with self.subTest(label=name):
                status, out, err = run([VARNPROJ, "--proj-string", label.path])
                self.assertEqual(status, 0, err)
                definition = out.splitlines()[-1].split()
                xy = "".join("%r %r\n" % tuple(p) for p in self.varnproj_xy(label))
                status, out, err = run([VARNPROJ, "-I", label.path], xy)
                self.assertEqual(status, 0, err)
                ours = numbers(out)
                status, out, err = run(["proj", "-I", "-s", "-f", "%.17g"] + definition, xy)
                self.assertEqual(status, 0, err)
                # PROJ's own inverse iteration gives up far from the pole of a
                # body as flat as Jupiter (e = 0.35); there proj writes * *.
                eccentricity = math.sqrt(1 - (label.b / label.a) ** 2)
                theirs = [line.split() for line in out.splitlines()]
                for point, o, t in zip(label.points, ours, theirs):
                    if t[0] == "*" and eccentricity > 0.3:
                        continue
                    t = [float(v) for v in t[:2]]
                    what = "%s: varnproj %r, proj %r" % (point, o, t)
                    self.assertAlmostEqual(o[0], t[0], delta=1e-9, msg=what)
                    if abs(o[0]) != 90:  # at a pole the longitude is any
                        self.assertAlmostEqual(math.remainder(o[1] - t[1], 360.0), 0.0,
                                               delta=1e-9, msg=what)

    def test_factors(self):
        import pyproj  # pylint: disable=import-outside-toplevel

        for name, label in self.labels.items():
            with self.subTest(label=name):
                status, out, err = run([VARNPROJ, "--proj-string", label.path])
                self.assertEqual(status, 0, err)
                step = out.splitlines()[-1].split("+step ")[-1].replace(" +geoc", "")
                proj = pyproj.Proj(step)
                text = "".join("%r %r\n" % p for p in label.points)
                status, out, err = run([VARNPROJ, "-S", label.path], text)
                self.assertEqual(status, 0, err)
                for point, row in zip(label.points, numbers(out, 7)):
                    lat, lon = label.graphic_east(*point)
                    f = proj.get_factors(lon, lat)
                    what = "%s: varnproj %r, PROJ %r" % (point, row[2:], f)
                    for ours, theirs in zip(row[2:5], (f.meridional_scale, f.parallel_scale,
                                                       f.areal_scale)):
                        self.assertAlmostEqual(ours / theirs, 1.0, delta=1e-8, msg=what)
                    # PROJ's own omega is only as good as its second-order differences.
                    self.assertAlmostEqual(row[5], f.angular_distortion, delta=1e-5, msg=what)
                    gamma = math.remainder(row[6] - f.meridian_convergence, 360.0)
                    self.assertAlmostEqual(gamma, 0.0, delta=1e-6, msg=what)

    def test_wkt(self):
        for name, label in self.labels.items():
            with self.subTest(label=name):
                status, wkt, err = run([VARNPROJ, "--wkt", label.path])
                self.assertEqual(status, 0, err)
                status, out, err = run(["projinfo", "-o", "WKT2_2019,PROJ", wkt])
                self.assertEqual(status, 0, err)
                self.assertNotIn("arning", out + err)
                self.assertIn("+proj=stere", out)
                text = "".join("%r %r\n" % label.graphic_east(*p) for p in label.points)
                status, out, err = run(["cs2cs", "-f", "%.17g", base_geogcrs(wkt), wkt], text)
                self.assertEqual(status, 0, err)
                self.assertEqual(err, "")
                self.assert_close(label, numbers(out), self.varnproj_xy(label), "cs2cs")


if __name__ == "__main__":
    VARNPROJ, EXAMPLES = sys.argv[1], sys.argv[2]
    missing = [p for p in ("proj", "projinfo", "cs2cs") if shutil.which(p) is None]
    if missing:
        sys.exit("proj_interop_test: %s missing (Debian's proj-bin)" % ", ".join(missing))
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
