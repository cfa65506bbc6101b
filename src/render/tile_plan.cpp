// The level choice, the visible-tile test and the wanted list of the slide view: geometry only, no drawing,
// so every frame's decisions can be checked without a window.
#include "render/tile_plan.h"

#include <cmath>

#include "numeric.h"

namespace corvane::render {

namespace {

constexpr double kTargetPixelsPerScreenPixel = 1.3;
// Limits the candidate list to 37 × 37 = 1369 tiles, however large the visible range is.
constexpr std::uint32_t kWantedWindow = 18;

// The grid column or row holding a pixel position (not negative), clamped to 32 bits.
std::uint32_t grid_floor(double pixels) {
  return saturating_cast<std::uint32_t>(std::floor(pixels / wsi::kTileSize));
}

// The last grid column or row before an end position (greater than 0).
std::uint32_t grid_last(double end) {
  // The end is exclusive, hence the rounding up and the step back: with 256-pixel tiles an end of
  // 512 gives 2 - 1 = 1, while 513 gives 3 - 1 = 2. The zero test keeps the unsigned subtraction
  // from wrapping.
  const std::uint32_t past = saturating_cast<std::uint32_t>(std::ceil(end / wsi::kTileSize));
  return past == 0 ? 0 : past - 1;
}

}  // namespace

std::optional<TileRange> level_tile_range(const wsi::SlideLevel& level, const raster::ImageRect& region) {
  // Dividing by the downsample turns level-0 pixels into this level's own pixels. Both ends are
  // then clipped to the level, so the grid helpers receive no negative start.
  const double ax = std::max(region.min_x / level.downsample_x, 0.0);
  const double ay = std::max(region.min_y / level.downsample_y, 0.0);
  const double bx = std::min(region.max_x / level.downsample_x, static_cast<double>(level.width));
  const double by = std::min(region.max_y / level.downsample_y, static_cast<double>(level.height));
  // Written so that a region or downsample that is not a number counts as missing the level.
  if (!(ax < bx) || !(ay < by)) {
    return std::nullopt;
  }
  return TileRange{grid_floor(ax), grid_floor(ay), grid_last(bx), grid_last(by)};
}

std::uint64_t choose_tile_level(std::span<const wsi::SlideLevel> levels,
                                const raster::RasterViewGeometry& view, double pixels_per_point) {
  // With zoom 0.1 and 2 pixels per point the target is 1.3 / 0.2 = 6.5. Of the downsamples 1, 4
  // and 16, the scan from the coarse end rejects 16 and stops at 4, level 1.
  const double target = kTargetPixelsPerScreenPixel / (view.zoom * pixels_per_point);
  std::uint64_t level = 0;
  // The test reads the index before decrementing it, so the unsigned counter visits level 0 and
  // then stops without wrapping.
  for (std::uint64_t i = levels.size(); i-- > 0;) {
    if (std::max(levels[i].downsample_x, levels[i].downsample_y) <= target) {
      level = i;
      break;
    }
  }
  const raster::ImageRect region = raster::visible_image_rect(view);
  // Moves one level coarser at a time while the view needs too many tiles. The coarsest level is
  // accepted even when it is over the limit; wanted_tiles then trims its list. A region that
  // misses the level ends the search, since it has no tiles to count.
  while (level + 1 < levels.size()) {
    const auto range = level_tile_range(levels[level], region);
    if (!range || range->count() <= kMaxWantedTiles) {
      break;
    }
    ++level;
  }
  return level;
}

std::optional<ScreenRect> visible_tile_draw(std::span<const wsi::SlideLevel> levels, const wsi::TileKey& key,
                                            const raster::RasterViewGeometry& view) {
  // Tested before the key indexes the level list. Keys come from the tile cache by way of
  // collect_tile_draws.
  if (key.level >= levels.size()) {
    return std::nullopt;
  }
  const wsi::SlideLevel& level = levels[key.level];
  const auto pixels = wsi::tile_rect(level, key.column, key.row);
  if (!pixels) {
    return std::nullopt;
  }
  // Widened before adding, so the sum of two 32-bit values cannot wrap.
  const std::uint64_t right = std::uint64_t{pixels->x} + pixels->width;
  const std::uint64_t bottom = std::uint64_t{pixels->y} + pixels->height;
  const double x0 = pixels->x * level.downsample_x;
  const double y0 = pixels->y * level.downsample_y;
  // A 1001-pixel slide may have a 500-pixel level with downsample 2. Its last tile would then end
  // at 1000 and leave a one-pixel strip uncovered, so the border tile takes level 0's width
  // instead.
  const double x1 = right == level.width ? static_cast<double>(levels[0].width)
                                         : static_cast<double>(right) * level.downsample_x;
  const double y1 = bottom == level.height ? static_cast<double>(levels[0].height)
                                           : static_cast<double>(bottom) * level.downsample_y;
  const ScreenRect rect{raster::image_to_screen(view, x0, y0), raster::image_to_screen(view, x1, y1)};
  if (rect.min.x <= view.view.max.x && rect.max.x >= view.view.min.x && rect.min.y <= view.view.max.y &&
      rect.max.y >= view.view.min.y) {
    return rect;
  }
  return std::nullopt;
}

std::vector<wsi::TileKey> wanted_tiles(std::span<const wsi::SlideLevel> levels, std::uint64_t level,
                                       const raster::RasterViewGeometry& view) {
  std::vector<wsi::TileKey> wanted;
  if (level >= levels.size()) {
    return wanted;
  }
  const auto range = level_tile_range(levels[level], raster::visible_image_rect(view));
  if (!range) {
    return wanted;
  }
  // The middle of the visible range, already clipped to the level, serves as the centre. Near a
  // slide border it therefore lies among tiles that exist, not at the middle of the screen. The
  // sum is taken in 64 bits because two 32-bit indices could overflow.
  const std::uint32_t cc =
      static_cast<std::uint32_t>((std::uint64_t{range->first_column} + range->last_column) / 2);
  const std::uint32_t cr =
      static_cast<std::uint32_t>((std::uint64_t{range->first_row} + range->last_row) / 2);
  // Subtracting the smaller of the centre and 18 stops at zero instead of wrapping: centre 5 gives
  // 0, centre 30 gives 12. The result is then held inside the visible range.
  const std::uint32_t c0 = std::max(cc - std::min(cc, kWantedWindow), range->first_column);
  const std::uint32_t r0 = std::max(cr - std::min(cr, kWantedWindow), range->first_row);
  const std::uint32_t c1 = static_cast<std::uint32_t>(
      std::min(std::uint64_t{cc} + kWantedWindow, std::uint64_t{range->last_column}));
  const std::uint32_t r1 =
      static_cast<std::uint32_t>(std::min(std::uint64_t{cr} + kWantedWindow, std::uint64_t{range->last_row}));
  wanted.reserve((std::uint64_t{c1} - c0 + 1) * (std::uint64_t{r1} - r0 + 1));
  // The counters are 64 bits wide so that the inclusive loops end even when the last index is the
  // largest 32-bit value.
  for (std::uint64_t row = r0; row <= r1; ++row) {
    for (std::uint64_t column = c0; column <= c1; ++column) {
      wanted.push_back({level, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)});
    }
  }
  // Nearest first, row-major among equals: the order of a stable sort by distance of the row-major list,
  // but only the kept part is sorted.
  const auto nearer = [cc, cr](const wsi::TileKey& a, const wsi::TileKey& b) {
    const auto distance = [cc, cr](const wsi::TileKey& key) {
      // Signed 64-bit differences allow tiles left of or above the centre. The squared distance
      // orders tiles just as the true distance would, without a square root.
      const std::int64_t dc = std::int64_t{key.column} - cc;
      const std::int64_t dr = std::int64_t{key.row} - cr;
      return dc * dc + dr * dr;
    };
    const std::int64_t da = distance(a);
    const std::int64_t db = distance(b);
    // The row and column tie-breaks leave no two different tiles equal, so the result is
    // repeatable although the partial sort is not stable.
    return da != db ? da < db : a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  // A list shorter than the limit is kept whole, which also keeps the middle iterator within the
  // vector.
  const std::size_t kept = std::min(wanted.size(), kMaxWantedTiles);
  std::partial_sort(wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(kept), wanted.end(), nearer);
  wanted.resize(kept);
  return wanted;
}

}  // namespace corvane::render
