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

/**
 * Opens the plug-in `file`, found in the search directory `directory`, for
 * loading: the descriptor (read-only, close-on-exec) of the file that was
 * checked, so that loading it through the descriptor loads that file and no
 * other put in its place since. Links on the way are resolved first; the
 * file is then opened, without following a link, in its directory, itself
 * opened once, and both are checked on their descriptors (fstat): a regular
 * file (a FIFO or a device is never waited on), and DistrustReason for the
 * file, the search directory, the directory of each further link on the way
 * and the file's own directory, for the effective user. -1 with the reason in
 * `why` ("not a regular file", "the directory [/a] may be written by any user
 * (mode 0777)", the system's error) otherwise. The file's checks come first,
 * then the directories' in that order. Never raises but std::bad_alloc.
 */
int OpenTrustedFile(const std::string &directory, const std::string &file, std::string &why);

}  // namespace Varn

#endif
