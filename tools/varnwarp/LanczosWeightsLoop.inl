// The Lanczos weights loop on one instruction set S (included by each of its object
// files): S::V holds S::kLanes doubles, S::Sin is SLEEF's 1-ulp sine on them.
#include <cstddef>

namespace varnwarp {
namespace {

template <class S>
void LanczosWeightsLoop(const double *t, std::size_t n, double *w) {
  using V = typename S::V;
  constexpr int kLanes = S::kLanes;
  constexpr double kPiThird = 1.0471975511965976;  // pi / 3
  const V third = S::Set(kPiThird), one = S::Set(1.0), zero = S::Set(0.0);
  for (std::size_t i = 0; i < n; i += kLanes) {
    // No std::min: an inline function instantiated here could carry this object file's
    // instruction set to callers elsewhere.
    const std::size_t m = n - i < static_cast<std::size_t>(kLanes) ? n - i : kLanes;
    alignas(64) double lane[kLanes];
    for (int j = 0; j < kLanes; ++j)
      lane[j] = static_cast<std::size_t>(j) < m ? t[i + j] : 0.5;
    const V tt = S::Load(lane);
    const V a = S::Sin(S::Mul(third, tt));               // sin(pi t / 3)
    const V c = S::Sin(S::Mul(third, S::Sub(one, tt)));  // sin(pi (1 - t) / 3)
    const V b = S::Add(a, c);                            // sin(pi (1 + t) / 3)
    const V minusB = S::Sub(zero, b);
    const V numerator[6] = {c, minusB, a, c, minusB, a};
    V weight[6];
    V sum = zero;
    for (int k = 0; k < 6; ++k) {
      const V x = S::Add(tt, S::Set(static_cast<double>(2 - k)));
      weight[k] = S::Div(numerator[k], S::Mul(x, x));
      sum = S::Add(sum, weight[k]);
    }
    const V scale = S::Div(one, sum);
    alignas(64) double out[6][kLanes];
    for (int k = 0; k < 6; ++k)
      S::Store(out[k], S::Mul(weight[k], scale));
    for (std::size_t j = 0; j < m; ++j) {
      double *wj = w + 6 * (i + j);
      if (lane[j] < 1e-100) {  // on a tap (to within far less than rounding; x * x underflows)
        for (int k = 0; k < 6; ++k)
          wj[k] = k == 2 ? 1.0 : 0.0;
        continue;
      }
      for (int k = 0; k < 6; ++k)
        wj[k] = out[k][j];
    }
  }
}

}  // namespace
}  // namespace varnwarp
