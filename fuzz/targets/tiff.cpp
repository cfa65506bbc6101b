// Fuzz target: a TIFF pyramid opened from the bytes, a region of its first and last level and a reduced read.
#include "fuzz_target.h"
#include "wsi/tiff_file.h"

namespace corvane::fuzz {

void fuzz_initialize() {}

bool fuzz_one(std::span<const std::uint8_t> input) {
  auto slide = wsi::open_tiff_slide(scratch_file(input, ".tif"));
  if (!slide) {
    return false;
  }
  bool ok = true;
  for (std::uint64_t level : {std::uint64_t{0}, std::uint64_t{slide->levels.size() - 1}}) {
    const wsi::SlideLevel& size = slide->levels[level];
    const std::uint32_t w = std::min<std::uint32_t>(size.width, 300);
    const std::uint32_t h = std::min<std::uint32_t>(size.height, 300);
    if (w > 0 && h > 0) {
      ok = slide->backend->read_region(level, wsi::RegionRect{size.width - w, size.height - h, w, h})
               .has_value() &&
           ok;
    }
  }
  const std::uint64_t last = slide->levels.size() - 1;
  ok = slide->backend->read_level_scaled(last, 16, 16, never_cancel).has_value() && ok;
  return ok;
}

}  // namespace corvane::fuzz
