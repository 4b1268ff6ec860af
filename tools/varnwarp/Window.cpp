/*
 * Turns the pixel ranges that a piece of output reads into one rectangle of the source. Add splits
 * off the rows beyond the top and bottom and hands the parts to AddFolded, which widens the row
 * range and records the columns: as a minimum and maximum on a plain source, as +1 and -1 marks on
 * a wrapping one. Bounds reads that state without changing it, and Clear empties it for the next
 * piece. The grid is held by reference, so it must outlive the Coverage.
 */
#include "Window.h"

#include <algorithm>

namespace varnwarp {

Coverage::Coverage(const SourceGrid &g)
    : grid(g), rowMin(0), rowMax(-1), columnMin(0), columnMax(-1) {
  // One entry more than there are columns, so that a range ending in the last column can put its
  // -1 at index width.
  if (grid.wraps)
    marks.assign(static_cast<std::size_t>(grid.width) + 1, 0);
}

void Coverage::Clear() {
  any = allColumns = false;
  rowMin = columnMin = 0;
  rowMax = columnMax = -1;
  std::fill(marks.begin(), marks.end(), 0);
}

void Coverage::Add(long long c0, long long c1, long long r0, long long r1) {
  const long long h = grid.height;
  // Rows beyond a folding pole come back on the near side, half way round.
  if (r0 < 0) {
    const long long beyond = std::min(r1, -1LL);
    // Over a pole, row -1 mirrors to row 0 and row -3 to row 2; without one, the edge row stands
    // in for all rows beyond it.
    if (grid.poleAtTop)
      AddFolded(c0 + grid.width / 2, c1 + grid.width / 2, -1 - beyond, -1 - r0);
    else
      AddFolded(c0, c1, 0, 0);
    r0 = 0;
  }
  if (r1 >= h) {
    const long long beyond = std::max(r0, h);
    // With h = 100 and r1 = 102, rows 100..102 mirror to 97..99: 200 - 1 - 102 = 97 and 200 - 1 -
    // 100 = 99.
    if (grid.poleAtBottom)
      AddFolded(c0 + grid.width / 2, c1 + grid.width / 2, 2 * h - 1 - r1, 2 * h - 1 - beyond);
    else
      AddFolded(c0, c1, h - 1, h - 1);
    r1 = h - 1;
  }
  if (r0 <= r1)
    AddFolded(c0, c1, r0, r1);
}

void Coverage::AddFolded(long long c0, long long c1, long long r0, long long r1) {
  r0 = std::clamp(r0, 0LL, grid.height - 1);
  r1 = std::clamp(r1, 0LL, grid.height - 1);
  if (!any) {
    rowMin = r0;
    rowMax = r1;
  } else {
    rowMin = std::min(rowMin, r0);
    rowMax = std::max(rowMax, r1);
  }
  any = true;
  const long long w = grid.width;
  if (!grid.wraps) {
    c0 = std::clamp(c0, 0LL, w - 1);
    c1 = std::clamp(c1, 0LL, w - 1);
    columnMin = columnMax >= columnMin ? std::min(columnMin, c0) : c0;
    columnMax = std::max(columnMax, c1);
    return;
  }
  if (allColumns)
    return;
  if (c1 - c0 + 1 >= w) {
    allColumns = true;
    return;
  }
  long long a = c0 % w;
  if (a < 0)
    a += w;
  const long long b = a + (c1 - c0);
  if (b < w) {
    ++marks[static_cast<std::size_t>(a)];
    --marks[static_cast<std::size_t>(b + 1)];
  } else {
    // A range across the seam is marked as two. With w = 10, columns 8..11 give +1 at 8, -1 at 10,
    // +1 at 0 and -1 at 2.
    ++marks[static_cast<std::size_t>(a)];
    --marks[static_cast<std::size_t>(w)];
    ++marks[0];
    --marks[static_cast<std::size_t>(b - w + 1)];
  }
}

Window Coverage::Bounds() const {
  Window window;
  window.sourceWidth = grid.width;
  if (!any)
    return window;
  window.row0 = rowMin;
  window.rows = rowMax - rowMin + 1;
  if (!grid.wraps) {
    window.column0 = columnMin;
    window.columns = columnMax - columnMin + 1;
    return window;
  }
  const long long w = grid.width;
  if (allColumns) {
    window.column0 = 0;
    window.columns = w;
    return window;
  }
  // The longest circular run of unmarked columns; the window is the rest.
  long long depth = 0, bestStart = 0, bestLength = 0, runStart = -1, firstRun = -1;
  for (long long c = 0; c < w; ++c) {
    depth += marks[static_cast<std::size_t>(c)];
    if (depth == 0) {
      if (runStart < 0)
        runStart = c;
    } else if (runStart >= 0) {
      if (runStart == 0)
        firstRun = c;  // the run at the start joins one at the end
      if (c - runStart > bestLength) {
        bestLength = c - runStart;
        bestStart = runStart;
      }
      runStart = -1;
    }
  }
  if (runStart >= 0) {  // a run reaching the last column, joined with the first run
    const long long length = (w - runStart) + (firstRun > 0 ? firstRun : 0);
    if (length > bestLength) {
      bestLength = length;
      bestStart = runStart;
    }
  } else if (firstRun > bestLength) {
    bestLength = firstRun;
    bestStart = 0;
  }
  // The window starts just after the gap. For columns 8..11 of 10 the gap is 2..7 (start 2, length
  // 6), so column0 is 8 and the 4 columns are 8, 9, 0 and 1.
  window.column0 = (bestStart + bestLength) % w;
  window.columns = w - bestLength;
  return window;
}

}  // namespace varnwarp
