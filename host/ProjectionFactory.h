#ifndef VARN_PROJECTIONFACTORY_H
#define VARN_PROJECTIONFACTORY_H

#include <memory>
#include <string>
#include <vector>

#include "Projection.h"
#include "Pvl.h"

namespace Varn {

/**
 * Makes projections from labels by loading their plug-ins.
 *
 * The label's Mapping group names the projection in ProjectionName, which
 * must be a plain identifier (a letter, then letters, digits or '_'); the
 * plug-in is the file lib<Name>.so with the entry point <Name>Plugin. It is
 * looked for, in order, in the caller's extra directories, in the absolute
 * directories of the environment variable VARN_PLUGIN_PATH (':'-separated),
 * and in the plug-in directory below the host library's own directory
 * (varn/plugins: lib/varn/plugins, or lib/<multiarch>/varn/plugins for /usr).
 * The first file found (directories aside) is used; a file that is not a
 * regular file or a symlink to one (a FIFO, a device: never opened by the
 * loader, so never waited on), that fails to load or that lacks the entry
 * point is an error, not a reason to look further.
 *
 * Loaded libraries stay loaded for the life of the process. Safe to call from
 * several threads at once.
 */
class ProjectionFactory {
 public:
  /**
   * A new projection for the label, owned by the caller. Refusals raise a
   * vException (category Plugin or InvalidGroup); errors of the projection's
   * own construction pass through unchanged.
   */
  static std::unique_ptr<Projection> Create(Pvl &label, bool allowDefaults,
                                            const std::vector<std::string> &extraDirectories = {});

  /** The directories searched, in order, for the given extra directories. */
  static std::vector<std::string> SearchPath(const std::vector<std::string> &extraDirectories = {});

  /** The installed plug-in directory, found from the host library's own file. */
  static std::string InstalledPluginDirectory();

  /** True when `name` is a plain identifier. */
  static bool IsPlainName(const std::string &name);
};

}  // namespace Varn

#endif
