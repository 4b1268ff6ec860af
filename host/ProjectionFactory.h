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
 * point is an error, not a reason to look further. So is a file that the
 * process cannot trust, since loading it runs its code: the file, the
 * directory it is found in and, for a symlink, the directory of the file it
 * names must each be owned by root or by the process's effective user, and
 * writable by no one but their owner (others' write permission refuses them,
 * a sticky /tmp-like directory included; the group's only when the group is
 * not the owner's private group, the group of the owner's account with no
 * other member). The directories above them are not checked. The file is
 * checked on an open descriptor and loaded through that descriptor
 * (/proc/self/fd), so that the file loaded is the file checked, whatever is
 * put at its name in between (where /proc is not mounted, by its name).
 *
 * Loaded libraries stay loaded for the life of the process, and so does one
 * descriptor for each file loaded. Safe to call from several threads at once.
 */
class ProjectionFactory {
 public:
  /**
   * A new projection for the label, owned by the caller; `allowDefaults` is
   * passed to the plug-in. Raises a vException: category InvalidGroup for a
   * missing or ambiguous Mapping group and a missing or repeated
   * ProjectionName, InvalidValue for a ProjectionName that is not one plain
   * identifier, Plugin for a plug-in not found (the message lists the
   * directories searched and the plug-ins found in them), not a regular file,
   * not trusted (the reason named), failing to load, lacking its entry point
   * or whose entry point returns null. Errors of the projection's own
   * construction pass through unchanged.
   */
  static std::unique_ptr<Projection> Create(Pvl &label, bool allowDefaults,
                                            const std::vector<std::string> &extraDirectories = {});

  /**
   * The same for a label the caller keeps unchanged (a const one, or a
   * temporary: Create(PvlReader::FromFile(path), true)): it works on a copy.
   * With `allowDefaults` the defaults go into that copy and the projection
   * is built again from it, as CreateCompletedProjection does, so that its
   * Mapping groups hold them. Raises as Create does.
   */
  static std::unique_ptr<Projection> Create(const Pvl &label, bool allowDefaults,
                                            const std::vector<std::string> &extraDirectories = {});
  static std::unique_ptr<Projection> Create(Pvl &&label, bool allowDefaults,
                                            const std::vector<std::string> &extraDirectories = {});

  /**
   * The directories searched, in order, for the given extra directories
   * (empty ones left out, the others kept as given; VARN_PLUGIN_PATH's
   * relative and empty entries are left out). Never raises.
   */
  static std::vector<std::string> SearchPath(const std::vector<std::string> &extraDirectories = {});

  /** The installed plug-in directory, found from the host library's own file; "" if not found. */
  static std::string InstalledPluginDirectory();

  /** True when `name` is a plain identifier (ASCII letters, digits, '_'; a letter first). */
  static bool IsPlainName(const std::string &name);
};

}  // namespace Varn

#endif
