// Ordinary pictures (PNG, JPEG, WebP): the opened picture with its metadata rows, and its report line.
// Files of any other kind are not pictures, so the open chain can go on to the DICOM reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "wsi/model.h"

namespace corvane::raster {

struct RasterImage {
  wsi::RgbaBuffer image;
};

// The picture, nothing when the file is no PNG, JPEG or WebP, or an error.
Result<std::optional<RasterImage>> open_raster(const std::filesystem::path& path);
// The inspection report's line for the picture.
std::string describe_raster_center(const RasterImage& image);

}  // namespace corvane::raster
