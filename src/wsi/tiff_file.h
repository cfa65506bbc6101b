// The TIFF and BigTIFF pyramid reader: tiled pyramids opened by the viewer itself.
// Serves the TIFF files that the OpenSlide library does not open.
#pragma once

#include <filesystem>

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

Result<Slide> open_tiff_slide(const std::filesystem::path& path);

}  // namespace corvane::wsi
