// Tile cache insertion with least-recently-drawn eviction, and the bounded failed-tile set.
#include "app/tile_cache.h"

#include <algorithm>

namespace corvane::app {

// Holds slide tiles as textures under a byte budget, evicting those with the lowest last_use
// first, and keeps the record of failed tiles bounded.
Result<void> insert_tile(SlideTileCache& cache, const wsi::TileKey& key, const RgbaBuffer& picture,
                         TextureFactory& factory) {
  if (cache.tiles.contains(key)) {
    return {};
  }
  // Four bytes per pixel in 64-bit arithmetic: a 256 × 256 tile counts 262144.
  const std::uint64_t bytes = std::uint64_t{4} * picture.width * picture.height;
  // The loop also ends on an empty cache, so a tile larger than the whole budget is still tried.
  while (!cache.tiles.empty() && cache.cached_bytes + bytes > kTileCacheBytes) {
    const auto oldest =
        std::min_element(cache.tiles.begin(), cache.tiles.end(),
                         [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
    cache.cached_bytes -= oldest->second.bytes;
    cache.tiles.erase(oldest);
  }
  auto texture =
      factory.create_texture("wsi tile", picture.width, picture.height, picture.data, TextureFilter::Linear);
  if (!texture) {
    return fail(std::move(texture.error()));
  }
  cache.tiles.emplace(key, TileTexture{std::move(*texture), bytes, cache.use_counter});
  // Added only once the texture exists, so a failed creation leaves the total equal to the tiles
  // held.
  cache.cached_bytes += bytes;
  return {};
}

void record_failed_tile(SlideTileCache& cache, const wsi::TileKey& key) {
  // At the limit the whole set is dropped, so earlier failures are forgotten.
  if (cache.failed.size() >= kFailedTileLimit) {
    cache.failed.clear();
  }
  cache.failed.insert(key);
}

}  // namespace corvane::app
