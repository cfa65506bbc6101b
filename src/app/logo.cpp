// Decoding the icon and finding its opaque square.
#include "app/logo.h"

#include <algorithm>
#include <cstring>

#include "codecs/decoder.h"

namespace corvane::app {

namespace {

// Decodes the icon and cuts it down to a square around its visible pixels, those with alpha above
// 160. Empty or undecodable input gives one transparent pixel instead of an error, so callers
// always have a picture.
constexpr std::uint8_t kOpaqueAlpha = 160;

// Icons are small; anything larger is not the embedded icon and not worth the memory.
constexpr std::uint64_t kIconDecodeLimit = 16777216;

}  // namespace

RgbaBuffer cut_logo(const RgbaBuffer& icon) {
  std::uint32_t min_x = icon.width, min_y = icon.height, max_x = 0, max_y = 0;
  bool any = false;
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    for (std::uint32_t x = 0; x < icon.width; ++x) {
      if (icon.pixel(x, y)[3] > kOpaqueAlpha) {
        any = true;
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
      }
    }
  }
  // `any` is tested first, because without a visible pixel the subtractions would wrap. A box
  // under two pixels either way returns the whole icon.
  if (!any || max_x - min_x + 1 < 2 || max_y - min_y + 1 < 2) {
    return icon;
  }
  // The square starts at the box's top left corner and stops at the icon's edge: in a 128 × 128
  // icon, a box from (10, 60) to (109, 119) has side 100 but only 68 rows left, giving 100 × 68.
  const std::uint32_t side = std::max(max_x - min_x + 1, max_y - min_y + 1);
  const std::uint32_t width = std::min(side, icon.width - min_x);
  const std::uint32_t height = std::min(side, icon.height - min_y);
  RgbaBuffer logo = RgbaBuffer::zeroed(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(logo.pixel(0, y), icon.pixel(min_x, min_y + y), std::size_t{width} * 4);
  }
  return logo;
}

RgbaBuffer logo_picture(std::span<const std::uint8_t> icon_png) {
  RgbaBuffer transparent = RgbaBuffer::zeroed(1, 1);
  if (icon_png.empty()) {
    return transparent;
  }
  auto decoder = codecs::open_png_decoder(codecs::ByteSource::memory(icon_png), kIconDecodeLimit);
  if (!decoder) {
    return transparent;
  }
  auto decoded = std::move(*decoder).decode();
  if (!decoded) {
    return transparent;
  }
  return cut_logo(codecs::to_rgba8(*decoded));
}

}  // namespace corvane::app
