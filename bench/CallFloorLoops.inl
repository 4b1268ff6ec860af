// The call floor's loops over one vector type; the including file defines
// V, LANES, LOAD, STORE, SET, ADD, MUL, FMA, SQRT and the SLEEF names.

namespace {

constexpr double kDeg = 0.017453292519943295;

void Forward(std::size_t n, const double *lat, const double *lon, double *x, double *y) {
  const V half = SET(-0.5 * kDeg), quarter = SET(0.78539816339744828), deg = SET(kDeg);
  for (std::size_t i = 0; i + LANES <= n; i += LANES) {
    const V t = TAN(FMA(LOAD(lat + i), half, quarter));
    const SINCOS_T sc = SINCOS(MUL(LOAD(lon + i), deg));
    STORE(x + i, MUL(t, sc.x));
    STORE(y + i, MUL(t, sc.y));
  }
}

void CentricForward(std::size_t n, const double *lat, const double *lon, double *x, double *y) {
  const V half = SET(-0.5), quarter = SET(0.78539816339744828), deg = SET(kDeg);
  const V ratio = SET(1.0118);
  for (std::size_t i = 0; i + LANES <= n; i += LANES) {
    const SINCOS_T c = SINCOS(MUL(LOAD(lat + i), deg));
    const V d = SQRT(FMA(c.y, c.y, MUL(MUL(ratio, c.x), c.x)));
    const V t = TAN(FMA(MUL(c.x, d), half, quarter));
    const SINCOS_T sc = SINCOS(MUL(LOAD(lon + i), deg));
    STORE(x + i, MUL(t, sc.x));
    STORE(y + i, MUL(t, sc.y));
  }
}

void Inverse(std::size_t n, const double *x, const double *y, double *lat, double *lon) {
  for (std::size_t i = 0; i + LANES <= n; i += LANES) {
    const V a = LOAD(x + i), b = LOAD(y + i);
    STORE(lat + i, ATAN(HYPOT(a, b)));
    STORE(lon + i, ATAN2(a, b));
  }
}

void CentricInverse(std::size_t n, const double *x, const double *y, double *lat, double *lon) {
  const V ratio = SET(0.9882);
  for (std::size_t i = 0; i + LANES <= n; i += LANES) {
    const V a = LOAD(x + i), b = LOAD(y + i);
    STORE(lat + i, ATAN(MUL(ratio, ATAN(HYPOT(a, b)))));
    STORE(lon + i, ATAN2(a, b));
  }
}

}  // namespace
