// Fuzz target: a KFB slide opened from the bytes, its first and last tile and every associated image.
#include "wsi/kfb.h"
#include "fuzz_target.h"

namespace corvane::fuzz {

void fuzz_initialize() {}

bool fuzz_one(std::span<const std::uint8_t> input) {
  auto slide = wsi::open_kfb(scratch_file(input, ".kfb"));
  if (!slide) {
    return false;
  }
  bool ok = wsi::slide_tile(*slide, wsi::TileKey{0, 0, 0}).has_value();
  const wsi::SlideLevel& last = slide->levels.back();
  if (last.width > 0 && last.height > 0) {
    ok = wsi::slide_tile(*slide, wsi::TileKey{slide->levels.size() - 1, (last.width - 1) / wsi::kTileSize,
                                              (last.height - 1) / wsi::kTileSize})
             .has_value() &&
         ok;
  }
  for (const std::string& name : slide->associated_images) {
    ok = slide->backend->associated_image(name).has_value() && ok;
  }
  return ok;
}

}  // namespace corvane::fuzz
