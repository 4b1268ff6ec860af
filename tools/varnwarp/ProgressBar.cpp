/*
 * Redraws a 40-cell bar on standard error only when the whole percentage has changed, so frequent
 * Update calls cost little output.
 */
#include "ProgressBar.h"

#include <unistd.h>
#include <cstdio>

namespace varnwarp {

ProgressBar::ProgressBar(bool quiet) : enabled(!quiet && ::isatty(STDERR_FILENO) == 1) {}

void ProgressBar::Update(long long done, long long total) {
  if (!enabled || total <= 0)
    return;
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == shown)
    return;
  shown = percent;
  char bar[41];
  const int filled = percent * 40 / 100;
  for (int i = 0; i < 40; ++i)
    bar[i] = i < filled ? '#' : '.';
  bar[40] = '\0';
  std::fprintf(stderr, "\rvarnwarp: [%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (enabled && shown >= 0)
    std::fputc('\n', stderr);
  // Back to the undrawn state, so a second Finish prints no newline.
  shown = -1;
}

}  // namespace varnwarp
