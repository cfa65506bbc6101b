// The slide tile cache: a duplicate keeps its entry, eviction takes the least recently drawn tiles until a
// new one fits, a tile larger than the whole budget still goes in, and the failed set starts over when full.
#include <gtest/gtest.h>

#include "app/tile_cache.h"
#include "app_fakes.h"

namespace corvane::app {
namespace {

constexpr std::uint64_t kMiB = 1048576;

// A tile of 4 × width × height bytes; the stand-in GPU reads no pixels, so none are held.
RgbaBuffer tile_of(std::uint32_t width, std::uint32_t height) {
  return RgbaBuffer{width, height, {}};
}

struct CacheHarness {
  std::shared_ptr<testing::GpuLog> log = std::make_shared<testing::GpuLog>();
  testing::FakeGpu gpu{log};
  SlideTileCache cache;

  void insert(std::uint32_t column, const RgbaBuffer& tile, std::uint64_t use) {
    cache.use_counter = use;
    ASSERT_TRUE(insert_tile(cache, {0, column, 0}, tile, gpu));
  }
  std::vector<std::uint32_t> columns() const {
    std::vector<std::uint32_t> out;
    for (const auto& [key, texture] : cache.tiles) {
      out.push_back(key.column);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(SlideTileCache, ADuplicateKeyKeepsTheCachedEntryUntouched) {
  CacheHarness h;
  h.insert(7, tile_of(256, 256), 3);
  h.cache.use_counter = 10;
  ASSERT_TRUE(insert_tile(h.cache, {0, 7, 0}, tile_of(128, 128), h.gpu));
  const TileTexture& entry = h.cache.tiles.at({0, 7, 0});
  EXPECT_EQ(entry.last_use, 3u);
  EXPECT_EQ(entry.bytes, 262144u);
  EXPECT_EQ(h.cache.cached_bytes, 262144u);
  EXPECT_EQ(h.log->live, 1);
  EXPECT_EQ(h.log->names, (std::vector<std::string>{"wsi tile"}));
}

TEST(SlideTileCache, TheLeastRecentlyDrawnTilesGoUntilTheNewOneFits) {
  CacheHarness h;
  // 128 tiles of 1 MiB fill the budget; tile c was last drawn at use (c × 37) mod 128, so the oldest are
  // not the first inserted.
  for (std::uint32_t c = 0; c < 128; ++c) {
    h.insert(c, tile_of(512, 512), (c * 37) % 128);
  }
  ASSERT_EQ(h.cache.cached_bytes, 128 * kMiB);
  ASSERT_EQ(h.log->live, 128);

  auto column_drawn_at = [](std::uint64_t use) {
    for (std::uint32_t c = 0; c < 128; ++c) {
      if ((c * 37) % 128 == use) {
        return c;
      }
    }
    return 999u;
  };
  h.insert(200, tile_of(512, 512), 500);
  EXPECT_FALSE(h.cache.tiles.contains({0, column_drawn_at(0), 0}));
  EXPECT_EQ(h.cache.tiles.size(), 128u);

  // A 3 MiB tile pushes out the next three oldest.
  h.insert(201, tile_of(1024, 768), 501);
  for (std::uint64_t use = 1; use <= 3; ++use) {
    EXPECT_FALSE(h.cache.tiles.contains({0, column_drawn_at(use), 0})) << use;
  }
  EXPECT_TRUE(h.cache.tiles.contains({0, column_drawn_at(4), 0}));
  EXPECT_EQ(h.cache.cached_bytes, 128 * kMiB);
  EXPECT_EQ(h.log->live, static_cast<int>(h.cache.tiles.size()));
}

TEST(SlideTileCache, ATileLargerThanTheBudgetEmptiesTheCacheAndIsStillKept) {
  CacheHarness h;
  h.insert(1, tile_of(256, 256), 0);
  h.insert(2, tile_of(256, 256), 1);
  const RgbaBuffer huge = tile_of(8256, 4096);  // 129 MiB
  h.insert(3, huge, 2);
  EXPECT_EQ(h.columns(), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(h.cache.cached_bytes, 129 * kMiB);
  EXPECT_EQ(h.log->live, 1);

  // The next tile evicts it, since the cache is over budget with any addition.
  h.insert(4, tile_of(256, 256), 3);
  EXPECT_EQ(h.columns(), (std::vector<std::uint32_t>{4}));
}

TEST(SlideTileCache, The1025thFailureEmptiesTheFailedSetFirst) {
  SlideTileCache cache;
  for (std::uint32_t c = 0; c < 1023; ++c) {
    record_failed_tile(cache, {0, c, 0});
  }
  record_failed_tile(cache, {0, 5, 0});
  ASSERT_EQ(cache.failed.size(), 1023u) << "a key failing again is held once";
  record_failed_tile(cache, {0, 1023, 0});
  ASSERT_EQ(cache.failed.size(), 1024u);
  record_failed_tile(cache, {2, 0, 9});
  EXPECT_EQ(cache.failed.size(), 1u);
  EXPECT_TRUE(cache.failed.contains({2, 0, 9}));
}

TEST(SlideTileCache, ATileTheGpuRefusesIsNotCached) {
  CacheHarness h;
  h.log->fail_textures = true;
  EXPECT_FALSE(insert_tile(h.cache, {0, 1, 1}, tile_of(256, 256), h.gpu));
  EXPECT_TRUE(h.cache.tiles.empty());
  EXPECT_EQ(h.cache.cached_bytes, 0u);
}

}  // namespace
}  // namespace corvane::app
