// The textures of one slide: its overview and the tiles uploaded so far, at most 128 MiB of tile pixels with
// the least recently drawn tiles evicted first, and the set of tiles that failed to load.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/texture_factory.h"
#include "rgba_buffer.h"
#include "wsi/model.h"

namespace corvane::app {

inline constexpr std::uint64_t kTileCacheBytes = 134217728;
inline constexpr std::size_t kFailedTileLimit = 1024;

struct TileTexture {
  TextureHandle texture;
  // 4 × width × height of the tile's pixels.
  std::uint64_t bytes = 0;
  // The cache's use counter when the tile was inserted or last drawn.
  std::uint64_t last_use = 0;
};

struct SlideTileCache {
  // Kept by the tile renderer.
  std::optional<std::uint64_t> finest_level_drawn;
  // "wsi overview".
  TextureHandle overview;
  // The loader could not make the overview, or its texture could not be created: none will come.
  bool overview_failed = false;
  std::unordered_map<wsi::TileKey, TileTexture, wsi::TileKeyHash> tiles;
  // Never more than kFailedTileLimit keys; a failed key is not asked for again while it is here.
  std::unordered_set<wsi::TileKey, wsi::TileKeyHash> failed;
  // The sum of `bytes` over `tiles`; at most kTileCacheBytes after an insertion unless one tile is larger.
  std::uint64_t cached_bytes = 0;
  // Raised by the tile renderer every time it draws the slide.
  std::uint64_t use_counter = 0;
};

// Uploads a loaded tile as "wsi tile" and caches it, evicting the least recently drawn tiles until it fits.
// A key already cached keeps its entry untouched and the picture is discarded. Failure: the texture's error,
// with the cache as it was after the evictions.
Result<void> insert_tile(SlideTileCache& cache, const wsi::TileKey& key, const RgbaBuffer& picture,
                         TextureFactory& factory);

// Remembers a tile that failed to load; a full set is emptied first, so its tiles are asked for again.
void record_failed_tile(SlideTileCache& cache, const wsi::TileKey& key);

}  // namespace corvane::app
