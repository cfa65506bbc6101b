// The fast thumbnail resampling of the loader: every target pixel is the plain average of the source pixels
// that fall into it, and enlarging repeats source pixels.
#pragma once

#include <cstdint>

#include "rgba_buffer.h"

namespace corvane::codecs {

// The picture resampled to width x height (each at least 1; the caller has bounded the size). Target pixel
// (tx, ty) averages the source columns from floor(tx x W / width) up to, not including,
// max(floor((tx + 1) x W / width), that start + 1), and likewise the rows; each channel of straight RGBA is
// averaged on its own and rounded to nearest. An empty source gives a transparent picture.
RgbaBuffer resize_area_average(const RgbaBuffer& source, std::uint32_t width, std::uint32_t height);

}  // namespace corvane::codecs
