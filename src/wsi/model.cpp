// The tile grid, the region budget and ARGB unpremultiplying of the slide model.
// `slide_tile` is the one place that checks a tile key against a slide.
#include "wsi/model.h"

#include <algorithm>

namespace corvane::wsi {

std::optional<RegionRect> tile_rect(const SlideLevel& level, std::uint32_t column, std::uint32_t row) {
  // Rounds up, so a partial last tile counts, and adds in 64 bits so that widths near the 32-bit
  // limit don't wrap. A width of 600 gives 3 columns; column 2 starts at 512 and is 88 wide. A
  // level with a zero side has no tiles.
  const std::uint64_t columns = (std::uint64_t{level.width} + kTileSize - 1) / kTileSize;
  const std::uint64_t rows = (std::uint64_t{level.height} + kTileSize - 1) / kTileSize;
  if (column >= columns || row >= rows) {
    return std::nullopt;
  }
  // Can't overflow: the test above puts the tile's start inside the level's 32-bit size.
  const std::uint32_t x = column * kTileSize;
  const std::uint32_t y = row * kTileSize;
  return RegionRect{x, y, std::min(level.width - x, kTileSize), std::min(level.height - y, kTileSize)};
}

Result<RgbaBuffer> slide_tile(const Slide& slide, const TileKey& key) {
  // Must come before levels is indexed; it also gives backends the valid level index they expect.
  if (key.level >= slide.levels.size()) {
    return fail(LocalizedText::localized("WSI 层级不存在", "Slide pyramid level not found"));
  }
  const auto rect = tile_rect(slide.levels[key.level], key.column, key.row);
  if (!rect) {
    return fail(LocalizedText::localized("WSI 图块超出范围", "Tile is outside the slide bounds"));
  }
  return slide.backend->read_region(key.level, *rect);
}

Result<std::uint64_t> check_region_budget(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // Zero pixels fail too, and callers count on that. 8192 x 4096 is exactly the limit and passes.
  if (pixels >= 1 && pixels <= kRegionPixelBudget) {
    return pixels;
  }
  return fail(localized_format("影像区域尺寸超出解码预算：{} × {}",
                               "Image region exceeds the decoder\u2019s size limit ({} \u00d7 {})", width,
                               height));
}

RgbaBuffer unpremultiply_argb(std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint32_t> words) {
  const std::size_t count = std::size_t{width} * height;
  RgbaBuffer out{width, height, std::vector<std::uint8_t>(count * 4, 0)};
  // If there are too few words, the remaining pixels stay transparent black.
  for (std::size_t i = 0; i < count && i < words.size(); ++i) {
    const std::uint32_t w = words[i];
    const std::uint32_t a = w >> 24;
    // Avoids dividing by zero; the pixel keeps its zeros.
    if (a == 0) {
      continue;
    }
    const auto straight = [a](std::uint32_t c) {
      // Adding a / 2 rounds to nearest: 64 at alpha 128 gives 128. A colour above its alpha would
      // pass 255, so it is capped.
      return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    };
    std::uint8_t* p = out.data.data() + i * 4;
    p[0] = straight((w >> 16) & 255);
    p[1] = straight((w >> 8) & 255);
    p[2] = straight(w & 255);
    p[3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

RgbaBuffer argb_words_to_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t>&& words) {
  // Taking the words over empties the caller's vector and frees them on return.
  std::vector<std::uint32_t> owned = std::move(words);
  return unpremultiply_argb(width, height, owned);
}

}  // namespace corvane::wsi
