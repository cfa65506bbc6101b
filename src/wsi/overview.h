// The overview picture of an open slide (longer side at most 1024 pixels): the reader's reduced read when it
// offers one, else composed exactly from up to 256 tiles, else a 12 x 12 mosaic of samples.
#pragma once

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

Result<RgbaBuffer> render_slide_overview(const Slide& slide, const CancelCheck& cancel);
Result<RgbaBuffer> render_slide_overview_for_report(const Slide& slide);

// The level the overview is made from: the last one, scanning down, whose longer side is at least 512.
std::size_t overview_level(const Slide& slide);
// The overview's size for a level of width x height.
std::pair<std::uint32_t, std::uint32_t> overview_target_size(std::uint32_t width, std::uint32_t height);

}  // namespace corvane::wsi
