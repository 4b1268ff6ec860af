/*
 * Compares the label before and after a build that may add defaults, and builds again only if it
 * changed.
 */
#include "CompletedProjection.h"

#include "ProjectionFactory.h"

namespace Varn {

std::unique_ptr<Projection> CreateCompletedProjection(
    Pvl &label, bool allowDefaults, const std::vector<std::string> &extraDirectories) {
  if (!allowDefaults)
    return ProjectionFactory::Create(label, false, extraDirectories);
  // Copied first, since Create may write into `label` itself.
  const Pvl before = label;
  std::unique_ptr<Projection> projection = ProjectionFactory::Create(label, true, extraDirectories);
  if (label == before)
    return projection;
  return ProjectionFactory::Create(label, false, extraDirectories);
}

}  // namespace Varn
