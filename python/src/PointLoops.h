#ifndef VARN_PYTHON_POINTLOOPS_H
#define VARN_PYTHON_POINTLOOPS_H

#include <cstddef>

#include "Projection.h"

namespace VarnPython {

/*
 * The array loops behind Projection.forward and inverse, run without the
 * Python interpreter's lock. Inputs and outputs are n doubles each; an
 * output may be one of the inputs (computed in place), other overlaps are
 * not allowed.
 *
 * `threads` is the most threads to use (0: one per core), the calling one
 * among them, taken from the host's one pool of persistent threads
 * (Varn::BatchPool: at most one thread per Varn::BatchPool::kMinPartPoints
 * points, chunks from a shared counter). Every point's result is the same
 * however the call is split. An exception thrown on any thread is rethrown
 * here after all threads have finished.
 */

/** The thread count for a request, by Varn::ResolveThreads: `requested` (at most
 * Varn::kMaxThreads), or one per core this process may run on for 0. */
unsigned ResolveThreads(unsigned requested);

/**
 * Projection::Forward on the points, then NaN for both outputs of each point
 * that Varn::FindGroundPointFault refuses, the opposite pole (latitude
 * exactly `oppositePole`, from Varn::OppositePoleLatitude) included.
 */
void ForwardPoints(const Varn::Projection &projection, double oppositePole, std::size_t n,
                   const double *lat, const double *lon, double *x, double *y, unsigned threads);

/**
 * Projection::Inverse on the points, then NaN for both outputs of each point
 * whose x or y is not finite (NaN also where a point does not convert).
 */
void InversePoints(const Varn::Projection &projection, std::size_t n, const double *x,
                   const double *y, double *lat, double *lon, unsigned threads);

}  // namespace VarnPython

#endif
