#ifndef VARN_TOOLS_REGULARFILE_H
#define VARN_TOOLS_REGULARFILE_H

#include <cstdio>
#include <string>
#include <string_view>

namespace VarnTools {

/** The size in bytes of the regular file at `path` (links followed), or -1 for anything else. */
long long RegularFileSize(const std::string &path);

/** The size of the regular file the stream reads, or -1 (a pipe, a terminal, no descriptor). */
long long RegularFileSize(std::FILE *stream);

/** Whether the stream reads a regular file. */
bool IsRegularFile(std::FILE *stream);

/**
 * Writes `contents` as the file `path`, whole or not at all: into a new
 * temporary file beside it (created exclusively, following no link), which
 * then replaces `path` by a rename. An existing regular file keeps its
 * permissions and, when `path` is a link to one, the link stays and its
 * target is replaced. A path that is something else (a device such as
 * /dev/stdout, a pipe) is written directly. On failure the file at `path` is
 * as it was, no temporary file is left, and false is returned with the
 * errno in `error`.
 */
bool WriteWholeFile(const std::string &path, std::string_view contents, int &error);

}  // namespace VarnTools

#endif
