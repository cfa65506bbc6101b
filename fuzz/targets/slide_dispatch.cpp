// Fuzz target: the slide open dispatch on a file of the bytes, named like a TIFF pyramid so every branch of
// the dispatch table can be reached.
#include "fuzz_target.h"
#include "wsi/dispatch.h"

namespace corvane::fuzz {

void fuzz_initialize() {}

bool fuzz_one(std::span<const std::uint8_t> input) {
  auto slide = wsi::open_slide(scratch_file(input, ".tif"));
  if (!slide || !*slide) {
    return false;
  }
  return wsi::slide_tile(**slide, wsi::TileKey{0, 0, 0}).has_value();
}

}  // namespace corvane::fuzz
