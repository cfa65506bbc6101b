// Ordinary-picture opening. No picture decoder is built in yet, so every file answers "not a picture" and the
// open chain passes it on.
#include "raster/raster.h"

namespace corvane::raster {

Result<std::optional<RasterImage>> open_raster(const std::filesystem::path&) {
  return std::optional<RasterImage>();
}

std::string describe_raster_center(const RasterImage& image) {
  return fmt::format("{} × {}", image.image.width, image.image.height);
}

}  // namespace corvane::raster
