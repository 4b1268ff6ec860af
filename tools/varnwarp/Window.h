#ifndef VARN_TOOLS_WARP_WINDOW_H
#define VARN_TOOLS_WARP_WINDOW_H

#include <cstddef>
#include <vector>

#include "SourceGrid.h"

namespace varnwarp {

/**
 * A rectangle of source pixels, every band, as doubles with NaN for nodata.
 * Rows row0 .. row0 + rows - 1; columns column0 .. column0 + columns - 1
 * taken modulo the source width when the source wraps (a window may run
 * across the seam). Band b's pixel (c, r) is at data[(b * rows + r - row0)
 * * columns + (c - column0) mod width].
 */
struct Window {
  long long row0 = 0, rows = 0;
  long long column0 = 0, columns = 0;
  long long sourceWidth = 0;
  int bands = 0;
  std::vector<double> data;
  /**
   * For the area methods on a latitude-longitude source: the ground weight
   * of rows row0 .. row0 + rows - 1 (RowWeight), made once a window; empty
   * otherwise (VisitFootprint then computes it).
   */
  std::vector<double> rowWeights;

  bool Empty() const { return rows == 0 || columns == 0; }
  std::size_t Pixels() const { return static_cast<std::size_t>(rows * columns); }
  /** Whether the real pixel (column, row) is in the window. */
  bool Holds(long long column, long long row) const {
    long long dc = column - column0;
    if (dc < 0)
      dc += sourceWidth;
    return row >= row0 && row < row0 + rows && dc >= 0 && dc < columns;
  }
  /** The offset of the real pixel (column, row) within a band's plane. */
  std::size_t Offset(long long column, long long row) const {
    long long dc = column - column0;
    if (dc < 0)
      dc += sourceWidth;
    return static_cast<std::size_t>((row - row0) * columns + dc);
  }
  const double *Band(int b) const { return data.data() + static_cast<std::size_t>(b) * Pixels(); }
};

/**
 * Collects the source pixels that a piece of output reads and gives the
 * smallest window holding them: a row range, and a column range that runs
 * the short way round on a wrapping source. Ranges are given unfolded (taps
 * may lie beyond the edges) and folded here as SourceGrid::Fold does.
 */
class Coverage {
 public:
  explicit Coverage(const SourceGrid &grid);
  void Clear();
  /** Marks columns c0..c1 of rows r0..r1 (inclusive, unfolded). */
  void Add(long long c0, long long c1, long long r0, long long r1);
  /** The window's rows and columns (data left empty); Empty() if nothing was marked. */
  Window Bounds() const;

 private:
  void AddFolded(long long c0, long long c1, long long r0, long long r1);
  const SourceGrid &grid;
  long long rowMin, rowMax, columnMin, columnMax;
  std::vector<int> marks;  // wrapping source: +1 at a range's start, -1 after its end
  bool any = false;
  bool allColumns = false;
};

}  // namespace varnwarp

#endif
