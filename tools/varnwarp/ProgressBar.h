#ifndef VARN_TOOLS_WARP_PROGRESSBAR_H
#define VARN_TOOLS_WARP_PROGRESSBAR_H

namespace varnwarp {

/**
 * A progress bar on standard error ("0% ... 100%" in a bar redrawn in
 * place), drawn only when standard error is a terminal and not `quiet`.
 * One caller at a time.
 */
class ProgressBar {
 public:
  explicit ProgressBar(bool quiet);
  void Update(long long done, long long total);
  /** Ends the bar's line (when one was drawn). */
  void Finish();

 private:
  bool enabled;
  int shown = -1;
};

}  // namespace varnwarp

#endif
