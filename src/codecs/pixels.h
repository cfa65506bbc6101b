// Decoded pictures in the decoders' own sample layouts, their conversion to 8-bit RGBA, and the eight EXIF
// orientation transforms.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rgba_buffer.h"

namespace corvane::codecs {

// The sample layout of a decoded picture: channels L (grey), La, Rgb, Rgba; 8 or 16 bits unsigned or 32-bit
// floats per channel.
enum class ColorType : std::uint8_t { L8, La8, Rgb8, Rgba8, L16, La16, Rgb16, Rgba16, Rgb32F, Rgba32F };

// "L8", "La8", "Rgb8", "Rgba8", "L16", "La16", "Rgb16", "Rgba16", "Rgb32F", "Rgba32F".
std::string_view color_type_name(ColorType type);
std::uint32_t channel_count(ColorType type);
// 8, 16 or 32.
std::uint32_t bits_per_channel(ColorType type);
std::uint32_t bytes_per_pixel(ColorType type);

// A decoded picture: rows top to bottom, no padding, samples in the machine's byte order (16-bit values as
// std::uint16_t, floats as float). `bytes` holds exactly width x height x bytes_per_pixel(color) bytes.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ColorType color = ColorType::Rgba8;
  std::vector<std::uint8_t> bytes;
};

// Straight 8-bit RGBA: grey is copied to R, G and B; a missing alpha becomes 255; a 16-bit value v becomes
// (v + 128) / 257; a float f becomes round(clamp(f, 0, 1) x 255), NaN giving 0.
RgbaBuffer to_rgba8(const DecodedImage& image);

// Turns a picture stored with EXIF orientation 1..8 upright: 2 mirrors left-right, 3 turns a half turn,
// 4 mirrors top-bottom, 5 transposes, 6 turns a quarter turn clockwise, 7 transverses, 8 turns a quarter turn
// counter-clockwise. Values 5..8 swap width and height; 1 and any other value leave the picture as it is.
DecodedImage apply_orientation(DecodedImage&& image, std::uint8_t orientation);

}  // namespace corvane::codecs
