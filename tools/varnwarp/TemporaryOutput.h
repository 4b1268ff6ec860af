#ifndef VARN_TOOLS_WARP_TEMPORARYOUTPUT_H
#define VARN_TOOLS_WARP_TEMPORARYOUTPUT_H

#include <string>
#include <vector>

namespace varnwarp {

/**
 * An output written under a temporary name in the output's directory and
 * moved to its own name only when complete, with the sidecars GDAL may
 * write beside it (PATH.aux.xml, the world files of PATH's extension reset
 * to "tfw" and to "wld", as -co TFW=YES and -co WORLDFILE=YES write them).
 *
 * The temporary file is made as mkstemp makes it (a new name, created
 * exclusively, so a link planted under any name is never followed), with
 * the permissions a new file gets under the process's umask, and named
 * STEM.partial-XXXXXX.EXT after the output STEM.EXT. Its sidecars' names are
 * made the same way beforehand, so that GDAL writes into files this process
 * made. Every name is registered with PendingFiles while it exists. The
 * destructor of an uncommitted output removes them all. Errors raise
 * std::runtime_error naming the output and the reason.
 *
 * An output in one of GDAL's virtual file systems (a path that starts with
 * /vsi, such as /vsimem/) is written under STEM.partial-XXXXXX.EXT there
 * (six random characters, nothing made beforehand, not registered) and
 * moved with VSIRename, which /vsimem/ does in place; the rules on links
 * and modes are the local file system's and do not apply.
 */
class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::string &path);
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput &) = delete;
  TemporaryOutput &operator=(const TemporaryOutput &) = delete;

  /** The name to hand GDAL. */
  const std::string &Name() const { return files[0].temporary; }
  /**
   * Moves the file (refusing to replace an existing OUTPUT unless
   * `overwrite`) and then the sidecars GDAL wrote to their own names; the
   * empty ones are removed, and so are OUTPUT's old .aux.xml and, when it
   * replaces an OUTPUT, the old world file and the replaced dataset's other
   * sidecars (StaleSidecars: its .ovr, .msk, ...), where this output has
   * none. Refuses, removing everything, when the temporary file is no longer
   * the file made here.
   */
  void Commit(bool overwrite);
  /** Removes the temporary files (what the destructor does before Commit). */
  void Discard() noexcept;

 private:
  struct File {
    std::string temporary, final;
    int pending = -1;  // the PendingFiles slot
  };
  void Make(const std::string &temporary, const std::string &final, int &fd);
  void CommitVirtual(bool overwrite);
  std::string path;
  bool isVirtual = false;
  std::vector<File> files;  // the output first, then its sidecars
  int fd = -1;              // the output's temporary file, open until Commit or Discard
  bool committed = false;
};

}  // namespace varnwarp

#endif
