#ifndef VARN_TOOLS_OPTIONVALUES_H
#define VARN_TOOLS_OPTIONVALUES_H

#include <string>
#include <string_view>

namespace VarnTools {

/** "[TEXT]" with TEXT escaped: how a message quotes a value the user gave. */
std::string Quoted(std::string_view text);

/**
 * Reads a whole number written in decimal digits alone (no sign, blank,
 * fraction or exponent: "4.0" and "+4" are not whole numbers) from `min` to
 * `max`. False, leaving `value` unspecified, otherwise.
 */
bool ReadWholeNumber(std::string_view text, long long min, long long max, long long &value);

/**
 * Reads a number option's value (varnwarp's resolutions, extents, nodata
 * values) by the one grammar of the programs' numbers, that of labels and
 * point lines (Varn::vString::ScanDouble: a sign, decimal digits with a
 * point, an exponent), the whole text with no blank; and, for a nodata value,
 * the words nan, inf and infinity in any case after a sign. "0x10", "1e999"
 * (beyond a double), " 5" and "nan(1)" are refused; "5e-324" is the least
 * denormal, and a smaller value is 0 with its sign. False, leaving `value`
 * untouched, otherwise.
 */
bool ReadNumber(std::string_view text, double &value);

/**
 * Reads -j's value, a thread count from 1 to Varn::kMaxThreads, the same way
 * in both programs. False with the one-line message
 * "-j takes a whole number from 1 to 1024, not [TEXT]" (TEXT escaped) otherwise.
 */
bool ReadThreadCount(std::string_view text, int &threads, std::string &error);

/**
 * Reads --crs's value (and varnwarp's -t_srs, named by `option`), the same
 * way in both programs: any text but the empty one. Text that is not itself a
 * CRS (neither AUTHORITY:CODE nor an URN, a PROJ string, JSON or WKT) and
 * names a regular file stands for the file's content (a .wkt or .prj file, at
 * most 1 MiB); anything else is kept as given in `crs`, for PROJ to read.
 * False with a one-line message naming the option: "--crs needs a CRS
 * (EPSG:3031, WKT, a PROJ string, ...)" for the empty text, or the file and
 * the reason it cannot be read.
 */
bool ReadCrs(const std::string &text, std::string &crs, std::string &error,
             const char *option = "--crs");

}  // namespace VarnTools

#endif
