#ifndef VARN_PYTHON_POINTLOOPS_H
#define VARN_PYTHON_POINTLOOPS_H

#include <cstddef>

#include "CheckedPoints.h"

namespace VarnPython {

/*
 * The array loops behind Projection.forward and inverse, run without the
 * Python interpreter's lock: Varn::CheckedPoints' Forward and Inverse (the
 * projection's batch, NaN for the points that varnproj refuses too) over
 * the host's one pool of persistent threads. Inputs and outputs are n
 * doubles each; an output may be one of the inputs (computed in place),
 * other overlaps are not allowed.
 *
 * `threads` is the most threads to use (0: one per core), the calling one
 * among them (Varn::BatchPool: at most one thread per
 * Varn::BatchPool::kMinPartPoints points, chunks from a shared counter).
 * Every point's result is the same however the call is split. An exception
 * thrown on any thread is rethrown here after all threads have finished.
 */

/** The thread count for a request, by Varn::ResolveThreads: `requested` (at most
 * Varn::kMaxThreads), or one per core this process may run on for 0. */
unsigned ResolveThreads(unsigned requested);

/** CheckedPoints::Forward over the points, split across threads. */
void ForwardPoints(const Varn::CheckedPoints &checked, std::size_t n, const double *lat,
                   const double *lon, double *x, double *y, unsigned threads);

/** CheckedPoints::Inverse over the points, split across threads. */
void InversePoints(const Varn::CheckedPoints &checked, std::size_t n, const double *x,
                   const double *y, double *lat, double *lon, unsigned threads);

}  // namespace VarnPython

#endif
