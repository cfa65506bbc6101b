// Drawing a slide from its tile cache in a headless toolkit frame: the background, the overview, then the
// tiles coarse to fine, all clipped to the image inside the view; the stamps, the finest level and the
// wanted list; a view beside the image draws nothing.
#include "render/slide_tiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <imgui.h>

#include "ui/ui_harness.h"

namespace corvane::render {
namespace {

struct FakeTexture {
  std::uintptr_t id;
  void* toolkit_id() const { return reinterpret_cast<void*>(id); }
};
struct FakeTile {
  std::unique_ptr<FakeTexture> texture;
  std::uint64_t last_use = 0;
};
struct FakeCache {
  std::optional<std::uint64_t> finest_level_drawn;
  std::unique_ptr<FakeTexture> overview;
  std::map<wsi::TileKey, FakeTile> tiles;
  std::uint64_t use_counter = 0;
};

FakeCache cache_with_tiles() {
  FakeCache cache;
  cache.overview = std::make_unique<FakeTexture>(99);
  for (const auto& [key, id] : std::vector<std::pair<wsi::TileKey, std::uintptr_t>>{
           {{0, 0, 0}, 10}, {{1, 0, 0}, 11}, {{1, 1, 0}, 12}, {{2, 0, 0}, 13}}) {
    cache.tiles.emplace(key, FakeTile{std::make_unique<FakeTexture>(id), 0});
  }
  return cache;
}

const std::vector<wsi::SlideLevel> kLevels = {{1, 1, 2048, 2048}, {2, 2, 1024, 1024}, {4, 4, 512, 512}};

// The textures drawn from index `first` of the draw list on, in order, with the clip rectangle of each.
struct DrawnImage {
  std::uintptr_t texture;
  ImVec4 clip;
};
std::vector<DrawnImage> drawn_images(const ImDrawList& list, unsigned first) {
  std::vector<DrawnImage> images;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.ElemCount > 0 && cmd.IdxOffset >= first && cmd.TextureId != ImGui::GetIO().Fonts->TexID) {
      images.push_back({reinterpret_cast<std::uintptr_t>(cmd.TextureId), cmd.ClipRect});
    }
  }
  return images;
}

TEST(SlideTilesPaint, OverviewThenCoarseToFineInsideTheImage) {
  ui::test::UiHarness ui;
  FakeCache cache = cache_with_tiles();
  // Zoom 0.5 chooses level 1; the image spans screen 0..1024, the view 0..512 × 0..256.
  const raster::RasterViewGeometry view{512, 256, 0.5, {{0, 0}, {512, 256}}};
  std::vector<wsi::TileKey> wanted;
  std::vector<DrawnImage> images;
  bool background = false;
  ui.frame([&](ui::Context& ctx) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const unsigned first = static_cast<unsigned>(list->IdxBuffer.Size);
    wanted = draw_slide_tiles(cache, ui::Painter(ctx, list, {{0, 0}, {1260, 820}}), view, kLevels, 1.0);
    images = drawn_images(*list, first);
    for (const ImDrawVert& v : list->VtxBuffer) {
      background |= v.col == ui::to_imgui(kSlideBackground);
    }
  });
  std::vector<std::uintptr_t> order;
  for (const DrawnImage& image : images) {
    order.push_back(image.texture);
    EXPECT_EQ(image.clip.z, 512);
    EXPECT_EQ(image.clip.w, 256);
  }
  EXPECT_EQ(order, (std::vector<std::uintptr_t>{99, 13, 11, 12}));
  EXPECT_TRUE(background);
  EXPECT_EQ(cache.use_counter, 1u);
  EXPECT_EQ(cache.finest_level_drawn, 1u);
  EXPECT_EQ(cache.tiles.at({0, 0, 0}).last_use, 0u) << "finer than the level: not drawn";
  EXPECT_EQ(cache.tiles.at({1, 1, 0}).last_use, 1u);
  EXPECT_EQ(cache.tiles.at({2, 0, 0}).last_use, 1u);
  EXPECT_EQ(wanted, (std::vector<wsi::TileKey>{{1, 0, 0}, {1, 1, 0}}));
}

TEST(SlideTilesPaint, AViewBesideTheImageDrawsNothing) {
  ui::test::UiHarness ui;
  FakeCache cache = cache_with_tiles();
  const raster::RasterViewGeometry view{-5000, 256, 1, {{0, 0}, {512, 256}}};
  std::vector<wsi::TileKey> wanted = {{9, 9, 9}};
  int vertices = -1;
  ui.frame([&](ui::Context& ctx) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int first = list->VtxBuffer.Size;
    wanted = draw_slide_tiles(cache, ui::Painter(ctx, list, {{0, 0}, {1260, 820}}), view, kLevels, 1.0);
    vertices = list->VtxBuffer.Size - first;
  });
  EXPECT_EQ(vertices, 0);
  EXPECT_TRUE(wanted.empty());
  EXPECT_EQ(cache.finest_level_drawn, std::nullopt);
  EXPECT_EQ(cache.use_counter, 1u);
}

}  // namespace
}  // namespace corvane::render
