// Renders the slide overview. The exact path maps every result pixel to its level pixel by nearest neighbour
// and holds one tile at a time; the sampled path reads at most 144 tiles, reusing them within a row.
#include "wsi/overview.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "numeric.h"

namespace corvane::wsi {

// The scan starts at the last level, so with levels ordered from large to small it picks the
// smallest one that is still big enough: longer sides of 40000, 10000, 2500 and 625 give index 3.
// When no level reaches 512 the answer is level 0. An empty list gives 0 as well, so a caller that
// indexes with the result needs at least one level.
std::size_t overview_level(const Slide& slide) {
  for (std::size_t i = slide.levels.size(); i-- > 0;) {
    const SlideLevel& level = slide.levels[i];
    if (std::max(level.width, level.height) >= 512) {
      return i;
    }
  }
  return 0;
}

// Both sides shrink by one factor, the longer side over 1024, held at 1 or more so that a small
// level is not enlarged. 4000 x 3000 gives 3.90625 and so 1024 x 768. A side that would round to 0
// becomes 1: 100000 x 20 gives 1024 x 1.
std::pair<std::uint32_t, std::uint32_t> overview_target_size(std::uint32_t width, std::uint32_t height) {
  const double g = std::max(static_cast<double>(std::max(width, height)) * 0.0009765625, 1.0);
  const auto side = [g](std::uint32_t n) {
    return std::max<std::uint32_t>(saturating_round<std::uint32_t>(static_cast<double>(n) / g), 1);
  };
  return {side(width), side(height)};
}

namespace {

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
  return (a + b - 1) / b;
}

Result<RgbaBuffer> exact_path(const Slide& slide, std::size_t level_index, std::uint32_t tw, std::uint32_t th,
                              const CancelCheck& cancel) {
  const SlideLevel& level = slide.levels[level_index];
  const std::uint64_t w = level.width;
  const std::uint64_t h = level.height;
  RgbaBuffer out = RgbaBuffer::zeroed(tw, th);
  const std::uint64_t columns = ceil_div(w, kTileSize);
  const std::uint64_t rows = ceil_div(h, kTileSize);
  for (std::uint64_t row = 0; row < rows; ++row) {
    for (std::uint64_t column = 0; column < columns; ++column) {
      if (cancel()) {
        return fail(cancelled_error());
      }
      auto tile = slide_tile(
          slide, TileKey{level_index, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)});
      if (!tile) {
        return fail(std::move(tile.error()));
      }
      const std::uint64_t x0 = column * kTileSize;
      const std::uint64_t y0 = row * kTileSize;
      // Result row y reads level row floor(y * h / th), so the rows that fall in this tile start
      // at the ceiling of y0 * th / h. Were y0 512, h 2000 and th 1024, y would start at 263,
      // which reads row 513, while 262 reads row 511 in the tile above. The end uses the same
      // formula, so full neighbouring tiles leave no gap and no overlap.
      const std::uint64_t y_begin = ceil_div(y0 * th, h);
      const std::uint64_t y_end = ceil_div(std::min(y0 + tile->height, h) * th, h);
      const std::uint64_t x_begin = ceil_div(x0 * tw, w);
      const std::uint64_t x_end = ceil_div(std::min(x0 + tile->width, w) * tw, w);
      for (std::uint64_t y = y_begin; y < y_end; ++y) {
        const std::uint64_t ly = y * h / th - y0;
        for (std::uint64_t x = x_begin; x < x_end; ++x) {
          const std::uint64_t lx = x * w / tw - x0;
          std::memcpy(out.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                      tile->pixel(static_cast<std::uint32_t>(lx), static_cast<std::uint32_t>(ly)), 4);
        }
      }
    }
  }
  return out;
}

Result<RgbaBuffer> sampled_path(const Slide& slide, std::size_t level_index, std::uint32_t tw,
                                std::uint32_t th, const CancelCheck& cancel) {
  const SlideLevel& level = slide.levels[level_index];
  const std::uint64_t w = level.width;
  const std::uint64_t h = level.height;
  const std::uint32_t cw = std::min<std::uint32_t>(tw, 12);
  const std::uint32_t ch = std::min<std::uint32_t>(th, 12);
  RgbaBuffer out = RgbaBuffer::zeroed(cw, ch);
  for (std::uint32_t a = 0; a < ch; ++a) {
    // The samples of one row share a tile row, so tiles are kept until the row ends and at most 12
    // are held at once.
    std::unordered_map<TileKey, RgbaBuffer, TileKeyHash> row_tiles;
    // This is the level row in the middle of band a: h 24000 and ch 12 give 1000, 3000 and so on
    // up to 23000. Doubling keeps the half step in integers, and the result stays below h.
    const std::uint64_t py = (2 * std::uint64_t{a} + 1) * h / (2 * std::uint64_t{ch});
    for (std::uint32_t b = 0; b < cw; ++b) {
      if (cancel()) {
        return fail(cancelled_error());
      }
      const std::uint64_t px = (2 * std::uint64_t{b} + 1) * w / (2 * std::uint64_t{cw});
      const TileKey key{level_index, static_cast<std::uint32_t>(px / kTileSize),
                        static_cast<std::uint32_t>(py / kTileSize)};
      auto found = row_tiles.find(key);
      if (found == row_tiles.end()) {
        auto tile = slide_tile(slide, key);
        if (!tile) {
          return fail(std::move(tile.error()));
        }
        found = row_tiles.emplace(key, std::move(*tile)).first;
      }
      std::memcpy(out.pixel(b, a),
                  found->second.pixel(static_cast<std::uint32_t>(px % kTileSize),
                                      static_cast<std::uint32_t>(py % kTileSize)),
                  4);
    }
  }
  return out;
}

}  // namespace

Result<RgbaBuffer> render_slide_overview(const Slide& slide, const CancelCheck& cancel) {
  const std::size_t level_index = overview_level(slide);
  const SlideLevel& level = slide.levels[level_index];
  const auto [tw, th] = overview_target_size(level.width, level.height);
  // An empty result means the backend has no reduced read and the tile paths take over; an error
  // ends the render without a fallback.
  auto reduced = slide.backend->read_level_scaled(level_index, tw, th, cancel);
  if (!reduced) {
    return fail(std::move(reduced.error()));
  }
  if (*reduced) {
    return std::move(**reduced);
  }
  const std::uint64_t tiles = ceil_div(level.width, kTileSize) * ceil_div(level.height, kTileSize);
  if (tiles <= 256) {
    return exact_path(slide, level_index, tw, th, cancel);
  }
  // This picture is at most 12 x 12, not tw x th, so callers must take the size from the buffer.
  return sampled_path(slide, level_index, tw, th, cancel);
}

Result<RgbaBuffer> render_slide_overview_for_report(const Slide& slide) {
  return render_slide_overview(slide, never_cancel);
}

}  // namespace corvane::wsi
