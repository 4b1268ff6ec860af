#ifndef VARN_PLUGINFILETRUST_H
#define VARN_PLUGINFILETRUST_H

// Whether the loader may trust a plug-in file and the directory it is found
// in: loading a library runs its code, so no one but the process's own user
// and root may be able to put a file there or change it. Internal to the host
// library.

#include <sys/stat.h>

#include <string>

namespace Varn {

/**
 * Why a file or directory with status `st` is not to be trusted by a process
 * of effective user id `user`, or "" when it is: it must be owned by root or
 * by `user`, and no one but its owner may write it. Others' write permission
 * refuses it whatever else holds (a sticky /tmp-like directory too: anyone may
 * still add a file to it); the group's write permission is accepted only when
 * the group is the owner's own private group, the group of the owner's
 * account with no other member (a user private group, as a umask of 002
 * leaves the files of a build tree). `what` names it in the reason ("the
 * file", "the directory [/a/b]"). Never raises; reads the user and group
 * databases only for a group-writable entry.
 */
std::string DistrustReason(const struct stat &st, uid_t user, const std::string &what);

}  // namespace Varn

#endif
