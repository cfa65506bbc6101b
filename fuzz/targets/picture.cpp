// Fuzz target: an ordinary picture (PNG, JPEG, WebP with their EXIF and ICC paths) opened from the bytes, and
// the format guess.
#include "codecs/format.h"
#include "fuzz_target.h"
#include "raster/raster.h"

namespace corvane::fuzz {

void fuzz_initialize() {}

bool fuzz_one(std::span<const std::uint8_t> input) {
  codecs::guess_format(input);
  auto picture = raster::open_raster(scratch_file(input, ".img"));
  if (!picture || !*picture) {
    return false;
  }
  raster::describe_raster_center(**picture);
  return true;
}

}  // namespace corvane::fuzz
