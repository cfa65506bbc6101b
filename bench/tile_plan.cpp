// The slide view's per-frame tile decisions for a 100,000 × 80,000 slide in a 1260 × 820 view, from the
// whole slide in view to beyond full resolution: level choice, the draw list over a warm cache and the
// wanted list. Figures are per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "render/tile_plan.h"

namespace {

using corvane::raster::RasterViewGeometry;
using corvane::wsi::SlideLevel;
using corvane::wsi::TileKey;

struct CachedTile {
  std::uint64_t last_use = 0;
};

const std::vector<SlideLevel>& slide_levels() {
  static const std::vector<SlideLevel> levels = {
      {1, 1, 100000, 80000}, {4, 4, 25000, 20000}, {16, 16, 6250, 5000}, {64, 64, 1562, 1250}};
  return levels;
}

// A cache as the shell holds it after panning around the centre at every level: about 512 tiles, what
// 128 MiB of full tiles come to.
std::unordered_map<TileKey, CachedTile, corvane::wsi::TileKeyHash> warm_cache() {
  std::unordered_map<TileKey, CachedTile, corvane::wsi::TileKeyHash> tiles;
  for (std::uint64_t level = 0; level < slide_levels().size(); ++level) {
    const double zoom = 1.0 / slide_levels()[level].downsample_x;
    for (const double dx : {-1200.0, 0.0, 1200.0}) {
      for (const double dy : {-800.0, 0.0, 800.0}) {
        const RasterViewGeometry view{50000 + dx / zoom, 40000 + dy / zoom, zoom, {{0, 0}, {1260, 820}}};
        for (const TileKey& key : corvane::render::wanted_tiles(slide_levels(), level, view)) {
          tiles.emplace(key, CachedTile{});
        }
      }
    }
  }
  return tiles;
}

// Screen points per level-0 pixel: from past full resolution to the whole slide in view.
constexpr double kZooms[] = {4, 1, 0.5, 0.3, 0.1, 1.0 / 32, 1.0 / 80};

void BM_TilePlanFrame(benchmark::State& state) {
  const double zoom = kZooms[state.range(0)];
  const RasterViewGeometry view{50000, 40000, zoom, {{0, 0}, {1260, 820}}};
  auto tiles = warm_cache();
  std::uint64_t use = 0;
  std::size_t wanted = 0;
  std::size_t drawn = 0;
  for (auto _ : state) {
    const std::uint64_t level = corvane::render::choose_tile_level(slide_levels(), view, 1.0);
    const auto draws = corvane::render::collect_tile_draws(tiles, slide_levels(), level, view, ++use);
    const auto list = corvane::render::wanted_tiles(slide_levels(), level, view);
    benchmark::DoNotOptimize(draws.data());
    benchmark::DoNotOptimize(list.data());
    wanted = list.size();
    drawn = draws.size();
  }
  state.SetLabel(fmt::format("zoom {:.4g}", zoom));
  state.counters["cached"] = static_cast<double>(tiles.size());
  state.counters["drawn"] = static_cast<double>(drawn);
  state.counters["wanted"] = static_cast<double>(wanted);
}
BENCHMARK(BM_TilePlanFrame)->DenseRange(0, std::size(kZooms) - 1)->Unit(benchmark::kMicrosecond);

// The worst wanted list: a slide without a pyramid keeps its one level at any zoom, so the whole 37 × 37
// window around the centre is sorted.
void BM_TilePlanSingleLevel(benchmark::State& state) {
  const std::vector<SlideLevel> levels = {{1, 1, 100000, 80000}};
  const RasterViewGeometry view{50000, 40000, 1.0 / 80, {{0, 0}, {1260, 820}}};
  for (auto _ : state) {
    const std::uint64_t level = corvane::render::choose_tile_level(levels, view, 1.0);
    const auto list = corvane::render::wanted_tiles(levels, level, view);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_TilePlanSingleLevel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
