// The slide view's tile decisions: the level for a zoom and its coarsening, the wanted list's order and cap,
// the snapped edge tiles and the draw list's coarse-to-fine order and stamps.
#include "render/tile_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace corvane::render {
namespace {

using raster::RasterViewGeometry;
using wsi::SlideLevel;
using wsi::TileKey;

// A view of the given size on screen at (0, 0) showing image point (cx, cy) at its centre.
RasterViewGeometry view_at(double cx, double cy, double zoom, float width, float height) {
  return RasterViewGeometry{cx, cy, zoom, {{0, 0}, {width, height}}};
}

// A 100,000 × 80,000 slide with levels at 1, 4, 16 and 64.
std::vector<SlideLevel> big_slide() {
  return {{1, 1, 100000, 80000}, {4, 4, 25000, 20000}, {16, 16, 6250, 5000}, {64, 64, 1562, 1250}};
}

TEST(TilePlan, LevelChoiceFollowsTheTargetAndCoarsensPast96Tiles) {
  const std::vector<SlideLevel> pyramid = big_slide();
  const std::vector<SlideLevel> with_near_one = {
      {1, 1, 4096, 4096}, {1.25, 1.25, 3277, 3277}, {4, 4, 1024, 1024}};
  const std::vector<SlideLevel> anisotropic = {{1, 1, 4096, 4096}, {4, 6, 1024, 683}};
  const std::vector<SlideLevel> single = {{1, 1, 100000, 100000}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    const std::vector<SlideLevel>* levels;
    RasterViewGeometry view;
    double pixels_per_point;
    std::uint64_t level;
  };
  const Case cases[] = {
      {"zoom 1 takes level 0", &pyramid, view_at(5000, 5000, 1, 512, 512), 1, 0},
      {"a level at 1.25 lies within 1.3", &with_near_one, view_at(2000, 2000, 1, 512, 512), 1, 1},
      {"zoom 1/4 takes downsample 4", &pyramid, view_at(5000, 5000, 0.25, 512, 512), 1, 1},
      {"two pixels per point halve the target", &pyramid, view_at(5000, 5000, 0.25, 512, 512), 2, 0},
      {"the larger downsample decides", &anisotropic, view_at(2000, 2000, 0.25, 256, 256), 1, 0},
      {"past every downsample takes the coarsest", &pyramid, view_at(50000, 40000, 0.001, 512, 512), 1, 3},
      // 3780 × 2460 level-0 pixels need 16 × 11 tiles at level 0, 5 × 4 at level 1.
      {"150 tiles at level 0 coarsen to level 1", &pyramid, view_at(50000, 40000, 1.0 / 3, 1260, 820), 1, 1},
      {"96 tiles in a row stay", &pyramid, view_at(12288, 128, 1, 24576, 256), 1, 0},
      {"97 tiles in a row coarsen", &pyramid, view_at(12416, 128, 1, 24832, 256), 1, 1},
      {"the coarsest level keeps any count", &single, view_at(50000, 50000, 1, 20000, 20000), 1, 0},
      {"a view outside the image stops coarsening", &pyramid, view_at(-90000, 5000, 1, 40000, 40000), 1, 0},
      {"a zoom that is not a number", &pyramid, view_at(5000, 5000, nan, 512, 512), 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_tile_level(*c.levels, c.view, c.pixels_per_point), c.level) << c.name;
  }
}

TEST(TilePlan, TileRangeClampsToTheLevel) {
  const SlideLevel level{2, 2, 1000, 600};  // 4 × 3 tiles, the last ones partial
  struct Case {
    std::string name;
    raster::ImageRect region;
    std::optional<TileRange> range;
  };
  const Case cases[] = {
      {"the whole level and beyond", {-500, -500, 5000, 5000}, TileRange{0, 0, 3, 2}},
      {"inside one tile", {520, 520, 600, 600}, TileRange{1, 1, 1, 1}},
      {"an end on a tile border stops before it", {0, 0, 1024, 512}, TileRange{0, 0, 1, 0}},
      {"right of the level", {2000, 0, 3000, 100}, std::nullopt},
      {"a line of no width", {100, 0, 100, 100}, std::nullopt},
      {"not a number", {std::nan(""), 0, 100, 100}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(level_tile_range(level, c.region), c.range) << c.name;
  }
}

TEST(TilePlan, WantedListStartsAtTheCentreWithRowMajorTies) {
  const std::vector<SlideLevel> levels = {{1, 1, 1280, 1280}};  // 5 × 5 tiles
  const auto wanted = wanted_tiles(levels, 0, view_at(640, 640, 1, 1280, 1280));
  ASSERT_EQ(wanted.size(), 25u);
  const std::vector<TileKey> nearest = {{0, 2, 2}, {0, 2, 1}, {0, 1, 2}, {0, 3, 2}, {0, 2, 3},
                                        {0, 1, 1}, {0, 3, 1}, {0, 1, 3}, {0, 3, 3}, {0, 2, 0}};
  EXPECT_EQ(std::vector<TileKey>(wanted.begin(), wanted.begin() + 10), nearest);
  EXPECT_EQ(wanted.back(), (TileKey{0, 4, 4}));
}

TEST(TilePlan, WantedListIsCappedAndNearestFirst) {
  // The coarsest level of a slide keeps a view of 100 × 100 tiles; only the 96 nearest the centre are wanted.
  const std::vector<SlideLevel> levels = {{1, 1, 100000, 100000}, {4, 4, 25600, 25600}};
  const auto wanted = wanted_tiles(levels, 1, view_at(51200, 51200, 0.25, 102400, 102400));
  ASSERT_EQ(wanted.size(), kMaxWantedTiles);
  EXPECT_EQ(wanted.front(), (TileKey{1, 49, 49}));
  std::int64_t previous = 0;
  for (const TileKey& key : wanted) {
    EXPECT_EQ(key.level, 1u);
    const std::int64_t dc = std::int64_t{key.column} - 49;
    const std::int64_t dr = std::int64_t{key.row} - 49;
    EXPECT_GE(dc * dc + dr * dr, previous);
    previous = dc * dc + dr * dr;
  }
  // 89 tiles lie within squared distance 26; of the eight at 29 the last in row-major order is left out.
  EXPECT_EQ(wanted.back(), (TileKey{1, 47, 54}));
}

TEST(TilePlan, WantedListOfAViewOutsideTheImageIsEmpty) {
  const std::vector<SlideLevel> levels = big_slide();
  EXPECT_TRUE(wanted_tiles(levels, 0, view_at(-5000, 100, 1, 1260, 820)).empty());
  EXPECT_TRUE(wanted_tiles(levels, 0, view_at(100, 90000, 1, 1260, 820)).empty());
  EXPECT_TRUE(wanted_tiles(levels, 7, view_at(100, 100, 1, 1260, 820)).empty());
}

TEST(TilePlan, EdgeTilesEndAtTheLevel0Border) {
  // 1000 / 333 and 700 / 233 are no exact ratios: multiplied back, the edge would miss level 0's border.
  const std::vector<SlideLevel> levels = {{1, 1, 1000, 700}, {1000.0 / 333, 700.0 / 233, 333, 233}};
  const RasterViewGeometry view = view_at(500, 350, 1, 1000, 700);  // screen points = image pixels
  const auto edge = visible_tile_draw(levels, {1, 1, 0}, view);
  ASSERT_TRUE(edge);
  EXPECT_FLOAT_EQ(edge->min.x, static_cast<float>(256 * (1000.0 / 333)));
  EXPECT_EQ(edge->max.x, 1000.0f);
  EXPECT_EQ(edge->max.y, 700.0f);
  const auto inner = visible_tile_draw(levels, {1, 0, 0}, view);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->min.x, 0.0f);
  EXPECT_FLOAT_EQ(inner->max.x, static_cast<float>(256 * (1000.0 / 333)));
  EXPECT_EQ(inner->max.y, 700.0f);
  EXPECT_FALSE(visible_tile_draw(levels, {1, 2, 0}, view)) << "past the level's grid";
  EXPECT_FALSE(visible_tile_draw(levels, {2, 0, 0}, view)) << "no such level";
}

TEST(TilePlan, TilesTouchingTheViewCountAsVisible) {
  const std::vector<SlideLevel> levels = {{1, 1, 1024, 256}};
  // The view spans screen x 0..256 over image x 256..512: tile 0 ends and tile 2 starts on its edges.
  const RasterViewGeometry view = view_at(384, 128, 1, 256, 256);
  EXPECT_TRUE(visible_tile_draw(levels, {0, 0, 0}, view));
  EXPECT_TRUE(visible_tile_draw(levels, {0, 1, 0}, view));
  EXPECT_TRUE(visible_tile_draw(levels, {0, 2, 0}, view));
  EXPECT_FALSE(visible_tile_draw(levels, {0, 3, 0}, view));
}

struct FakeTile {
  std::string name;
  std::uint64_t last_use = 0;
};

TEST(TilePlan, DrawListIsCoarseToFineAndStampsWhatItDraws) {
  const std::vector<SlideLevel> levels = {{1, 1, 2048, 2048}, {2, 2, 1024, 1024}, {4, 4, 512, 512}};
  std::map<TileKey, FakeTile> tiles = {
      {{0, 0, 0}, {"finer than the level", 5}},
      {{1, 0, 0}, {"level 1 a", 5}},
      {{1, 1, 0}, {"level 1 b", 5}},
      {{1, 3, 3}, {"level 1 off view", 5}},
      {{2, 0, 0}, {"level 2", 5}},
      {{9, 0, 0}, {"no such level", 5}},
  };
  const RasterViewGeometry view = view_at(512, 256, 0.5, 512, 256);  // image 0..1024 × 0..512
  const auto draws = collect_tile_draws(tiles, levels, 1, view, 42);
  std::vector<std::string> order;
  for (const auto& draw : draws) {
    order.push_back(draw.tile->name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"level 2", "level 1 a", "level 1 b"}));
  EXPECT_EQ(finest_level_drawn(draws), 1u);
  for (const auto& [key, tile] : tiles) {
    const bool drawn = tile.name == "level 2" || (tile.name.starts_with("level 1 ") && key.column < 3);
    EXPECT_EQ(tile.last_use, drawn ? 42u : 5u) << tile.name;
  }
  // Level 2's first tile covers level-0 pixels 0..1024, at zoom 0.5 screen 0..512.
  EXPECT_EQ(draws[0].rect.max.x, 512.0f);
  EXPECT_FALSE(finest_level_drawn(collect_tile_draws(tiles, levels, 1, view_at(-9000, 0, 1, 10, 10), 43)));
}

}  // namespace
}  // namespace corvane::render
