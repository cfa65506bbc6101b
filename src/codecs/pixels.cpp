// Sample-layout facts, the RGBA conversion and the orientation transforms of decoded pictures.
#include "codecs/pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "numeric.h"

namespace corvane::codecs {

namespace {

// Answers layout questions about decoded pictures from one table and rewrites their pixels in two
// ways. to_rgba8 turns any of the ten layouts into 8-bit RGBA, with direct loops for three of them
// and sample8 for the rest. apply_orientation moves whole pixels to their upright places without
// looking at the samples. Both compare the byte count with the dimensions before they read.
struct ColorFacts {
  std::string_view name;
  std::uint32_t channels;
  std::uint32_t bits;
};

// Indexed by the enumerator's value, so the rows must stay in ColorType's order.
constexpr std::array<ColorFacts, 10> kColorFacts{{
    {"L8", 1, 8},
    {"La8", 2, 8},
    {"Rgb8", 3, 8},
    {"Rgba8", 4, 8},
    {"L16", 1, 16},
    {"La16", 2, 16},
    {"Rgb16", 3, 16},
    {"Rgba16", 4, 16},
    {"Rgb32F", 3, 32},
    {"Rgba32F", 4, 32},
}};

const ColorFacts& facts(ColorType type) {
  // There is no range check; the type must be one of the declared enumerators.
  return kColorFacts[static_cast<std::size_t>(type)];
}

// Sample `index` of the picture as an 8-bit value.
std::uint8_t sample8(const std::uint8_t* bytes, std::size_t index, std::uint32_t bits) {
  if (bits == 8) {
    return bytes[index];
  }
  if (bits == 16) {
    std::uint16_t v;
    // Copied with memcpy because the byte buffer gives no promise of 16-bit alignment or type.
    std::memcpy(&v, bytes + index * 2, 2);
    // Rounds to the nearest of 256 levels: 128 gives 256 / 257 = 0, 129 gives 257 / 257 = 1, and
    // 65535 gives 255.
    return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257);
  }
  float f;
  std::memcpy(&f, bytes + index * 4, 4);
  // Tested separately because std::clamp lets NaN through.
  if (std::isnan(f)) {
    return 0;
  }
  return saturating_round<std::uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f);
}

}  // namespace

std::string_view color_type_name(ColorType type) {
  return facts(type).name;
}
std::uint32_t channel_count(ColorType type) {
  return facts(type).channels;
}
std::uint32_t bits_per_channel(ColorType type) {
  return facts(type).bits;
}
std::uint32_t bytes_per_pixel(ColorType type) {
  // Rgb16 gives 3 x 16 / 8 = 6 and Rgba32F gives 4 x 32 / 8 = 16.
  return facts(type).channels * facts(type).bits / 8;
}

RgbaBuffer to_rgba8(const DecodedImage& image) {
  const std::uint32_t channels = channel_count(image.color);
  const std::uint32_t bits = bits_per_channel(image.color);
  // Widened first, as 70,000 x 70,000 pixels would not fit in 32 bits.
  const std::size_t pixels = std::size_t{image.width} * image.height;
  RgbaBuffer out{image.width, image.height, std::vector<std::uint8_t>(pixels * 4)};
  // With too few bytes the result keeps its full size but stays all zero, which is transparent
  // black.
  if (image.bytes.size() < pixels * bytes_per_pixel(image.color)) {
    return out;
  }
  const std::uint8_t* in = image.bytes.data();
  std::uint8_t* dst = out.data.data();
  // The 8-bit layouts the decoders deliver take plain loops; the rest go through sample8.
  switch (image.color) {
    case ColorType::Rgba8:
      std::memcpy(dst, in, pixels * 4);
      return out;
    case ColorType::Rgb8:
      for (std::size_t p = 0; p < pixels; ++p) {
        dst[4 * p] = in[3 * p];
        dst[4 * p + 1] = in[3 * p + 1];
        dst[4 * p + 2] = in[3 * p + 2];
        dst[4 * p + 3] = 255;
      }
      return out;
    case ColorType::L8:
      for (std::size_t p = 0; p < pixels; ++p) {
        dst[4 * p] = dst[4 * p + 1] = dst[4 * p + 2] = in[p];
        dst[4 * p + 3] = 255;
      }
      return out;
    default:
      break;
  }
  for (std::size_t p = 0; p < pixels; ++p, dst += 4) {
    const std::size_t base = p * channels;
    // One or two channels mean grey, with alpha as the second; three or four mean colour, with
    // alpha as the fourth.
    if (channels <= 2) {
      dst[0] = dst[1] = dst[2] = sample8(in, base, bits);
      dst[3] = channels == 2 ? sample8(in, base + 1, bits) : 255;
    } else {
      dst[0] = sample8(in, base, bits);
      dst[1] = sample8(in, base + 1, bits);
      dst[2] = sample8(in, base + 2, bits);
      dst[3] = channels == 4 ? sample8(in, base + 3, bits) : 255;
    }
  }
  return out;
}

DecodedImage apply_orientation(DecodedImage&& image, std::uint8_t orientation) {
  if (orientation < 2 || orientation > 8) {
    return std::move(image);
  }
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  const std::size_t bpp = bytes_per_pixel(image.color);
  const bool swap = orientation >= 5;
  // A picture with too few bytes is handed back unturned instead of being read past its end.
  if (image.bytes.size() < w * h * bpp) {
    return std::move(image);
  }
  DecodedImage out{swap ? image.height : image.width, swap ? image.width : image.height, image.color,
                   std::vector<std::uint8_t>(w * h * bpp)};
  const std::size_t ow = out.width;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      // Where stored pixel (x, y) lands in the upright picture.
      std::size_t dx = x;
      std::size_t dy = y;
      // For orientation 6 and a 3 x 2 picture, stored (0, 0) lands at (1, 0), the top right of the
      // 2 x 3 result, and stored (2, 1) lands at (0, 2), its bottom left.
      switch (orientation) {
        case 2:
          dx = w - 1 - x;
          break;
        case 3:
          dx = w - 1 - x;
          dy = h - 1 - y;
          break;
        case 4:
          dy = h - 1 - y;
          break;
        case 5:
          dx = y;
          dy = x;
          break;
        case 6:
          dx = h - 1 - y;
          dy = x;
          break;
        case 7:
          dx = h - 1 - y;
          dy = w - 1 - x;
          break;
        case 8:
          dx = y;
          dy = w - 1 - x;
          break;
        default:
          break;
      }
      // The target row is counted in the new width, which is the old height for orientations 5 to
      // 8. Copying bpp bytes at once keeps the loop the same for every layout.
      std::memcpy(out.bytes.data() + (dy * ow + dx) * bpp, image.bytes.data() + (y * w + x) * bpp, bpp);
    }
  }
  return out;
}

}  // namespace corvane::codecs
