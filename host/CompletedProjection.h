#ifndef VARN_COMPLETEDPROJECTION_H
#define VARN_COMPLETEDPROJECTION_H

#include <memory>
#include <string>
#include <vector>

#include "Projection.h"
#include "Pvl.h"

namespace Varn {

/**
 * A projection for the label, as a host program uses one: ProjectionFactory::
 * Create(label, allowDefaults, extraDirectories), and, when that wrote
 * defaults into `label`, a second object built from the completed label with
 * allowDefaults false, which is the one returned. A projection keeps its own
 * copy of the Mapping group taken before its plug-in adds defaults, so only
 * the second object's Mapping, MappingLatitudes and MappingLongitudes hold
 * the defaulted keywords; both objects compute the same. Without
 * `allowDefaults`, or when nothing was missing, one object is built.
 * `label` keeps the defaults either way. Raises what Create raises.
 */
std::unique_ptr<Projection> CreateCompletedProjection(
    Pvl &label, bool allowDefaults, const std::vector<std::string> &extraDirectories = {});

}  // namespace Varn

#endif
