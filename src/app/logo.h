// The start page's logo, cut from the window icon: the square around the icon's opaque part.
#pragma once

#include <cstdint>
#include <span>

#include "rgba_buffer.h"

namespace corvane::app {

// The square from the top-left corner of the box of pixels with alpha above 160, as wide as the box's larger
// side and clipped to the picture; the whole picture when the box is smaller than 2 × 2.
RgbaBuffer cut_logo(const RgbaBuffer& icon);

// The logo from the encoded icon; one transparent pixel when it does not decode.
RgbaBuffer logo_picture(std::span<const std::uint8_t> icon_png);

}  // namespace corvane::app
