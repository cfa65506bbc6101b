// The central view's rules that need no frame: tile requests posted only when the wanted list changes, the
// repaint rule, windowing by a right drag, a study's image size with its aspect, and the empty window's
// state by what is going on; and, in toolkit frames, the edge labels clear of the zoom bar.
#include <gtest/gtest.h>

#include <limits>

#include "app/central_layout.h"
#include "app/central_view.h"
#include "app/slide_view.h"
#include "app/study_view.h"
#include "app_fakes.h"
#include "theme/palette.h"
#include "ui/ui_harness.h"

namespace corvane::app {
namespace {

using testing::FakeLoader;
using testing::LoaderLog;

// Copies the tile list out of a posted request. `std::get` throws when the request holds another
// alternative, so a request of the wrong kind fails the test instead of passing for an empty list.
std::vector<wsi::TileKey> requested(const source::ViewRequest& request) {
  return std::get<source::TilesRequest>(request).tiles;
}

TEST(TileRequests, PostedOnlyWhenTheWantedListChanges) {
  auto log = std::make_shared<LoaderLog>();
  FakeLoader loader(log);
  SlideDocument slide{source::SlideInfo{}};
  // One wanted tile is already held and another has failed. Both must be left out of the first
  // post, so four wanted keys become two requested ones, still in wanted order.
  slide.tiles.tiles.emplace(wsi::TileKey{1, 0, 0}, TileTexture{});
  slide.tiles.failed.insert({1, 2, 0});
  const std::vector<wsi::TileKey> wanted = {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 0, 1}};

  ASSERT_TRUE(request_wanted_tiles(loader, slide, wanted));
  ASSERT_EQ(log->views.size(), 1u);
  EXPECT_EQ(requested(log->views[0]), (std::vector<wsi::TileKey>{{1, 1, 0}, {1, 0, 1}}));
  EXPECT_EQ(slide.last_tile_request, wanted);
  // Missing here means the two tiles just requested. The failed one does not count: once those two
  // are added below, {1, 2, 0} is still absent and the answer turns false.
  EXPECT_TRUE(any_tile_missing(wanted, slide.tiles));

  // The same list again, even after its tiles arrived, posts nothing.
  slide.tiles.tiles.emplace(wsi::TileKey{1, 1, 0}, TileTexture{});
  slide.tiles.tiles.emplace(wsi::TileKey{1, 0, 1}, TileTexture{});
  EXPECT_FALSE(request_wanted_tiles(loader, slide, wanted));
  EXPECT_EQ(log->views.size(), 1u);
  EXPECT_FALSE(any_tile_missing(wanted, slide.tiles));

  // A changed list whose tiles are all there posts an empty request that supersedes the pending one.
  const std::vector<wsi::TileKey> back = {{1, 1, 0}, {1, 0, 0}};
  // Both keys of `back` are held by now, so only the difference from `last_tile_request` causes
  // the post. The returned stamp has to be the one the loader gave that request.
  const auto stamp = request_wanted_tiles(loader, slide, back);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(*stamp, log->stamp);
  ASSERT_EQ(log->views.size(), 2u);
  EXPECT_TRUE(requested(log->views[1]).empty());
  EXPECT_FALSE(request_wanted_tiles(loader, slide, back));
  EXPECT_EQ(log->views.size(), 2u);
}

TEST(TileRequests, RepaintWhenRegionFinestLevelOrFirstWantedLevelChanges) {
  const raster::ImageRect region{0, 0, 100, 100};
  const std::vector<wsi::TileKey> level1 = {{1, 0, 0}};
  const std::vector<wsi::TileKey> level0 = {{0, 0, 0}};
  // Every row but the last changes at most one input from the "nothing changed" row, so a failing
  // name points at a single condition. The last row checks that absent levels and empty lists on
  // both sides count as equal.
  struct Case {
    const char* name;
    std::optional<raster::ImageRect> previous;
    std::optional<std::uint64_t> previous_finest;
    std::optional<std::uint64_t> finest;
    std::vector<wsi::TileKey> wanted;
    std::vector<wsi::TileKey> last;
    bool changed;
  } cases[] = {
      {"nothing changed", region, 1, 1, level1, level1, false},
      {"no region kept yet", std::nullopt, 1, 1, level1, level1, true},
      {"region moved", raster::ImageRect{1, 0, 101, 100}, 1, 1, level1, level1, true},
      {"finer level drawn", region, 1, 0, level1, level1, true},
      {"first wanted level", region, 1, 1, level0, level1, true},
      {"wanted empty, last not", region, 1, 1, {}, level1, true},
      {"both empty", region, std::nullopt, std::nullopt, {}, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slide_view_changed(c.previous, region, c.previous_finest, c.finest, c.wanted, c.last),
              c.changed)
        << c.name;
  }
}

TEST(RightDragWindowing, LookupBecomesLinearExactAndWidthStopsAt1) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const auto frame = testing::gray_frame(4, 4, true);
  // A window is function, centre, width. A point of drag is worth 0.5 % of the starting width: at
  // 400 that is 2, so {10, 5} widens 400 to 420 and lowers the centre from 40 to 30. The last row
  // would move the centre by 5000 × 1e36, beyond a float, and must stay at `kMax` rather than
  // become infinite.
  struct Case {
    const char* name;
    render::VoiWindow before;
    ImVec2 drag;
    render::VoiWindow after;
  } cases[] = {
      // The frame's default (sigmoid 40 / 400) with the linear exact function, then 2 points per point.
      {"lookup table", {3, 0, 0}, {10, 5}, {1, 30, 420}},
      {"down lowers the centre", {0, 100, 200}, {0, 4}, {0, 96, 200}},
      {"far left", {0, 100, 200}, {-100000, 0}, {0, 100, 1}},
      // 0.5 % of a width of 2 is below the 0.05 floor.
      {"narrow window", {1, 0, 2}, {20, -20}, {1, 1, 3}},
      {"centre past the float range", {0, kMax, 1e6f}, {0, -1e36f}, {0, kMax, 1e6f}},
  };
  for (const Case& c : cases) {
    render::VoiWindow window = c.before;
    window_by_drag(window, *frame, c.drag);
    EXPECT_EQ(window, c.after) << c.name;
  }
}

// The boxes of the four orientation markers in the last frame: the vertices of the box colour, split by
// which edge of the view they lie nearest.
std::array<ui::Rect, 4> edge_label_boxes(ui::Rect view, ui::Color32 box) {
  std::array<ui::Rect, 4> boxes{};  // left, right, top, bottom
  std::array<bool, 4> any{};
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col != ui::to_imgui(box)) {
        continue;
      }
      const ImVec2 d = v.pos - view.center();
      const std::size_t edge = std::fabs(d.x) * view.height() > std::fabs(d.y) * view.width()
                                   ? (d.x < 0 ? 0 : 1)
                                   : (d.y < 0 ? 2 : 3);
      boxes[edge] = any[edge] ? boxes[edge].union_with({v.pos, v.pos}) : ui::Rect{v.pos, v.pos};
      any[edge] = true;
    }
  }
  return boxes;
}

bool overlap(ui::Rect a, ui::Rect b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// In the normal and the compact view the bottom marker is lifted above the zoom bar's slot, and every
// marker stays inside the view clear of the bar; without the bar it sits 12 points above the bottom edge.
TEST(StudyImage, EdgeLabelsStayClearOfTheZoomBar) {
  const dicom::OrientationMarkers markers{"R", "L", "A", "P"};
  const ui::Color32 box = theme::dark_palette.annotation_bg;
  struct Case {
    const char* name;
    ui::Rect view;
    bool bar;
  };
  const Case cases[] = {
      {"normal", {{0, 0}, {800, 500}}, true},
      {"compact", {{0, 0}, {360, 200}}, true},
      {"no bar", {{0, 0}, {800, 500}}, false},
  };
  for (const Case& c : cases) {
    ui::test::UiHarness h(c.view.max);
    const CentralLayout layout = central_layout(c.view, true, false);
    ASSERT_EQ(layout.compact, c.view.width() < 420) << c.name;
    const std::optional<ui::Rect> slot = c.bar ? std::optional(layout.zoom_slot) : std::nullopt;
    const auto body = [&](ui::Region& r) {
      draw_edge_labels(r.painter(), c.view, markers, box, theme::dark_palette.annotation_text, slot);
    };
    h.scene(body);
    h.scene(body);
    const std::array<ui::Rect, 4> boxes = edge_label_boxes(c.view, box);
    for (std::size_t edge = 0; edge < boxes.size(); ++edge) {
      EXPECT_TRUE(boxes[edge].positive()) << c.name << " " << edge;
      EXPECT_TRUE(c.view.contains(boxes[edge].min) && c.view.contains(boxes[edge].max))
          << c.name << " " << edge;
      EXPECT_FALSE(overlap(boxes[edge], layout.zoom_slot) && c.bar) << c.name << " " << edge;
    }
    const float bottom = c.bar ? layout.zoom_slot.min.y : c.view.max.y;
    EXPECT_NEAR(boxes[3].max.y, bottom - 12 + 3, 1) << c.name;
  }
}

TEST(StudyImage, ShownFrameSizeWithItsDisplayAspect) {
  StudyDocument study(testing::study_index({{{3}}, {{1}}}));
  // The document holds its index as const. Casting that away lets `record` refer to the very frame
  // the document reads, so the later spacing edits take effect without building a new study.
  auto scan = std::const_pointer_cast<dicom::DicomScan>(study.index);
  dicom::FrameRecord& record = scan->studies[0].series[0].stacks[0].frames[1];
  record.columns = 200;
  record.rows = 100;
  // No frame has been shown yet, so there is no size even though the record has its columns and
  // rows. Being multi-frame depends on the selected stack alone and already holds.
  EXPECT_FALSE(study_image_size(study));
  EXPECT_TRUE(study_is_multi_frame(study));
  study.frame_shown = 1;
  // Width stays at the 200 columns and the height is rows times first spacing over second: 100 ×
  // 0.5 / 0.25 = 200. Extreme ratios are limited: 1000 gives 10000 instead of 100000, and 0.001
  // gives 1 instead of 0.1.
  struct Case {
    std::optional<std::array<double, 2>> spacing;
    double height;
  } cases[] = {{std::nullopt, 100},
               {std::array{0.5, 0.25}, 200},
               {std::array{1000.0, 1.0}, 10000},
               {std::array{1.0, 1000.0}, 1}};
  for (const Case& c : cases) {
    record.display_spacing = c.spacing;
    EXPECT_EQ(study_image_size(study), (ImageSize{200, c.height}));
  }
  // The second series has a single one-frame stack, while `frame_shown` is still 1 from before.
  // That index does not exist here, so no size may be returned.
  study.selection = {0, 1, 0};
  EXPECT_FALSE(study_is_multi_frame(study));
  EXPECT_FALSE(study_image_size(study));
}

TEST(EmptyView, FirstMatchingStateWins) {
  // Each row leaves the flags of the lower-ranked states set, which proves the order: hovering
  // beats loading, and loading beats failed. With only one flag set per row, a wrong order would
  // go unnoticed.
  struct Case {
    bool hovering, loading, failed;
    std::string_view title;
    bool actions, drop_hint;
  } cases[] = {
      {true, true, true, "Release to open", false, true},
      {false, true, true, "Opening image…", false, false},
      {false, false, true, "Couldn’t open image", true, false},
      {false, false, false, "Drop an image here", true, false},
  };
  for (const Case& c : cases) {
    const EmptyViewState state = empty_view_state(c.hovering, c.loading, c.failed);
    EXPECT_EQ(state.title.in(true), c.title);
    EXPECT_EQ(state.actions, c.actions) << c.title;
    EXPECT_EQ(state.drop_hint, c.drop_hint) << c.title;
  }
  EXPECT_EQ(empty_view_state(false, false, false).subtitle.in(false),
            "支持 JPEG、PNG、WebP、全片切片与 DICOM");
}

}  // namespace
}  // namespace corvane::app
