/*
 * Turns a caller-filled GeoTIFF into the requested output format. The settings are checked and the
 * copy planned first, then the caller's fill writes the full-resolution file under a work
 * directory, overviews are added where they apply, and WriteCopy produces the output from that
 * file. The plan is made before the fill but passed on to the overview steps, so it must stay
 * modifiable until the copy.
 */
#include "MapOutput.h"

#include <cpl_string.h>

#include "CogOutput.h"
#include "CopiedOutput.h"
#include "CreationOptions.h"
#include "GdalErrors.h"
#include "GeoTiffOverviews.h"
#include "WorkDirectory.h"

namespace varnwarp {

void WriteMapOutput(const OutputSettings &settings, const std::string &givenFormat, bool overviews,
                    Method method, const GeoTiffFill &fill, const FormatWarning &warn) {
  const OutputFormat format = ChooseOutputFormat(settings.path, givenFormat, warn);
  CheckOutputPlace(settings.path, format, settings.overwrite);
  CheckOverviewsFormat(overviews, format);
  CheckCreationOptions(settings.creationOptions, settings.dataType);
  FormatPlan plan = PlanOutput(format, settings, warn);
  const bool tiffOverviews = format.Direct() && overviews;
  // Lives until the function returns or throws, so full.path stays usable through WriteCopy.
  const WorkDirectory work(settings.path);
  const OutputSettings full = FullResolutionSettings(settings, work, tiffOverviews);
  // varnwarp's own GeoTIFF's layout (GeoTiffWriter), then the copy's source's settings.
  CPLStringList options;
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", "256");
  options.SetNameValue("BLOCKYSIZE", "256");
  SetOutputOptions(full, options);
  std::vector<std::string> fullOptions;
  fullOptions.reserve(static_cast<std::size_t>(options.size()));
  for (int i = 0; i < options.size(); ++i)
    fullOptions.emplace_back(options[i]);
  // The caller's GDAL calls with the caller's own error handling.
  fill(full.path, fullOptions);
  GdalErrors errors(warn);
  const GdalErrorScope scope(errors);
  // COG takes this branch whatever `overviews` says; a GeoTIFF gets overviews only on request.
  if (format.driver == "COG")
    AddCogOverviews(full.path, settings, method, errors, plan);
  else if (tiffOverviews)
    AddGeoTiffOverviews(full.path, settings, method, errors, plan);
  WriteCopy(full.path, settings, format, plan, work, errors, warn);
}

}  // namespace varnwarp
