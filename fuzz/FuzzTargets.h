#ifndef VARN_FUZZ_FUZZTARGETS_H
#define VARN_FUZZ_FUZZTARGETS_H

#include <cstddef>
#include <cstdint>

// The bodies of the fuzz targets, shared by the libFuzzer drivers and by the
// ordinary test that replays the corpora and every input that once found a
// fault. Each returns normally for any input; a broken invariant aborts.
namespace VarnFuzz {

/** The label reader on arbitrary bytes, and the writer's round trip of what it reads. */
void LabelText(const uint8_t *data, size_t size);

/**
 * A Mapping group built from the bytes (numbers that include NaN, infinities,
 * huge, tiny, denormal values and negative zero), made through the loader,
 * then every operation of the projection.
 */
void Projection(const uint8_t *data, size_t size);

/**
 * The tool's line splitting, its one-pass number reader (checked against
 * vString::ParseDouble) and number formatting on arbitrary bytes.
 */
void PointLine(const uint8_t *data, size_t size);

/**
 * varnproj's whole path from label text and input bytes: byte 0 picks the
 * mode (its low 3 bits: forward, inverse, range, mapping, graticule, version),
 * --defaults (bit 3), extra keywords in the Mapping group (bit 4, byte 1
 * times 400 of them) and the precision (bits 5 and 6: shortest, 1, 12, 17);
 * bytes 2 and 3 give the label's length (little-endian), then the label text,
 * then the input lines. Checks the exit status, one output line for each input
 * line, and a finite range.
 */
void Tool(const uint8_t *data, size_t size);

/**
 * varnproj's option values: byte 0 picks the -f format reader (even) or the
 * --set reader (odd) for the rest. An accepted format writes every kind of
 * double within its bound, between its literal text; an accepted setting is
 * one keyword of the name before the '='.
 */
void OptionText(const uint8_t *data, size_t size);

/**
 * Both programs' command lines through the one argument layer: byte 0 picks
 * varnproj's options (even) or varnwarp's (odd); the rest, split at NUL
 * bytes, are the arguments. A refused command line gives one non-empty line
 * with no control byte; an accepted one holds what each program needs (a
 * label or a CRS; for varnwarp three operands, an ordered extent, a thread count in
 * range, not both a resolution and a size).
 */
void CommandLine(const uint8_t *data, size_t size);

/**
 * The CRS library's reading of CRS text (Varn::Crs::MappingFromCrs) on
 * arbitrary bytes: refused with an InvalidValue vException and its reason, or
 * a Mapping group that the plug-in takes and whose WKT and PROJJSON read back
 * to the same map to the bit, and its PROJ string within PROJ's rounding.
 */
void CrsText(const uint8_t *data, size_t size);

}  // namespace VarnFuzz

#endif
