// Which slide tiles a view draws and which it asks for next: the pyramid level for the zoom, the cached tiles
// that meet the view (coarse levels first), and the tiles of the level nearest the view's centre.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "raster/raster_view.h"
#include "wsi/model.h"

namespace corvane::render {

// At most this many tiles are asked for at a time; a level needing more than this is coarsened.
inline constexpr std::size_t kMaxWantedTiles = 96;

// Columns and rows of a level's 256-pixel grid, both ends included.
struct TileRange {
  std::uint32_t first_column = 0;
  std::uint32_t first_row = 0;
  std::uint32_t last_column = 0;
  std::uint32_t last_row = 0;
  bool operator==(const TileRange&) const = default;
  std::uint64_t count() const {
    return (std::uint64_t{last_column} - first_column + 1) * (std::uint64_t{last_row} - first_row + 1);
  }
};

// The tiles of the level that a region of level-0 pixels covers; none when the region misses the level.
std::optional<TileRange> level_tile_range(const wsi::SlideLevel& level, const raster::ImageRect& region);

// The level the view draws: the coarsest whose larger downsample is at most 1.3 level-0 pixels per physical
// screen pixel (level 0 when none is), then coarser while the visible region needs more than 96 tiles.
// `levels` holds at least one level.
std::uint64_t choose_tile_level(std::span<const wsi::SlideLevel> levels,
                                const raster::RasterViewGeometry& view, double pixels_per_point);

// A tile's screen rectangle when it meets the view (touching edges count). Tiles ending at their level's
// right or bottom border end exactly at level 0's edge, whatever rounding the downsample carries. None for a
// key outside the slide.
std::optional<ScreenRect> visible_tile_draw(std::span<const wsi::SlideLevel> levels, const wsi::TileKey& key,
                                            const raster::RasterViewGeometry& view);

// The tiles of the level the view wants: those around the centre tile of the visible range (at most 18
// columns and rows away), nearest first with row-major order among equals, at most 96.
std::vector<wsi::TileKey> wanted_tiles(std::span<const wsi::SlideLevel> levels, std::uint64_t level,
                                       const raster::RasterViewGeometry& view);

// One cached tile drawn this frame.
template <typename Tile>
struct TileDraw {
  const Tile* tile = nullptr;
  std::uint64_t level = 0;
  ScreenRect rect;
};

// The cached tiles of the level or a coarser one that meet the view, coarse levels first and the map's own
// order among equal levels. Each listed tile's `last_use` becomes `use`.
template <typename TileMap>
std::vector<TileDraw<typename TileMap::mapped_type>> collect_tile_draws(
    TileMap& tiles, std::span<const wsi::SlideLevel> levels, std::uint64_t level,
    const raster::RasterViewGeometry& view, std::uint64_t use) {
  std::vector<TileDraw<typename TileMap::mapped_type>> draws;
  for (auto& [key, tile] : tiles) {
    if (key.level < level) {
      continue;
    }
    if (const auto rect = visible_tile_draw(levels, key, view)) {
      tile.last_use = use;
      draws.push_back({&tile, key.level, *rect});
    }
  }
  std::ranges::stable_sort(draws, [](const auto& a, const auto& b) { return a.level > b.level; });
  return draws;
}

// The finest level in a draw list ordered coarse to fine; none when it is empty.
template <typename Tile>
std::optional<std::uint64_t> finest_level_drawn(const std::vector<TileDraw<Tile>>& draws) {
  if (draws.empty()) {
    return std::nullopt;
  }
  return draws.back().level;
}

}  // namespace corvane::render
