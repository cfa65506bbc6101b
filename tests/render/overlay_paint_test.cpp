// The overlays drawn in a headless toolkit frame: the toast's placement, growth and expiry, the busy
// strip's segment, and the grid's lines and label box, read from the draw lists.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "grid/grid_overlay.h"
#include "render/busy_strip.h"
#include "render/toast.h"
#include "theme/palette.h"
#include "ui/ui_harness.h"

namespace corvane::render {
namespace {

using ui::test::UiHarness;

// The bounds of the vertices of `list` in `colour` (ImGui's straight form), from vertex `first` on. Filled
// shapes keep their full colour half a point inside their edges; the fringe beyond fades out.
ui::Rect vertex_bounds(const ImDrawList& list, ImU32 colour, int first = 0) {
  ui::Rect bounds{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
  for (int i = first; i < list.VtxBuffer.Size; ++i) {
    const ImDrawVert& v = list.VtxBuffer[i];
    if (v.col == colour) {
      bounds = bounds.union_with({v.pos, v.pos});
    }
  }
  return bounds;
}

TEST(ToastPaint, AnchoredAtItsBottomMiddleAndGone4200MsLater) {
  UiHarness ui;
  bool shown = false;
  const auto toast = [&](float age, std::string_view message) {
    return [&, age, message](ui::Context& ctx) {
      shown = show_toast(ctx, theme::dark_palette, 400, 700, 300, message, age, theme::dark_palette.error);
    };
  };
  // The area sizes itself to its content in its first frame.
  ui.idle(toast(1.0f, "Short"), 2);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(ui::test::window_shown("##corvane toast"));
  const ImGuiWindow* window = ImGui::FindWindowByName("##corvane toast");
  EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 400, 0.5) << "the toolkit places windows on whole points";
  EXPECT_FLOAT_EQ(window->Pos.y + window->Size.y, 700);
  EXPECT_EQ(ui.repaints, (std::vector<double>{0.05}));
  const float one_line = window->Size.y;

  ui.idle(toast(0.075f, "Short"), 1);
  EXPECT_FLOAT_EQ(window->Pos.y + window->Size.y, 703) << "half faded in, 3 points low";

  const std::string long_message =
      "The file could not be opened because its header names a transfer syntax "
      "that no decoder of this viewer reads";
  ui.idle(toast(1.0f, long_message), 2);
  EXPECT_LE(window->Size.x, 300 + 28);
  EXPECT_GT(window->Size.y, one_line) << "wrapped onto further lines";
  EXPECT_FLOAT_EQ(window->Pos.y + window->Size.y, 700) << "grows upwards";

  ui.frame(toast(4.2f, "Short"));
  EXPECT_TRUE(shown) << "still alive, fully transparent";
  ui.frame(toast(4.25f, "Short"));
  EXPECT_FALSE(shown);
  EXPECT_FALSE(ui::test::window_shown("##corvane toast"));
  EXPECT_TRUE(ui.repaints.empty());
}

TEST(BusyStripPaint, SegmentAtThePhaseAlongTheTopEdge) {
  UiHarness ui;
  ui.time = 0.625;  // phase 0.5
  const ImU32 accent = ui::to_imgui(theme::dark_palette.accent);
  ui::Rect bounds;
  ui.frame([&](ui::Context& ctx) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int first = list->VtxBuffer.Size;
    paint_busy_strip(ui::Painter(ctx, list, {{0, 0}, {1260, 820}}), theme::dark_palette,
                     {{100, 50}, {300, 250}});
    bounds = vertex_bounds(*list, accent, first);
  });
  EXPECT_NEAR(bounds.min.x, 172.5, 0.01);
  EXPECT_NEAR(bounds.max.x, 227.5, 0.01);
  EXPECT_NEAR(bounds.min.y, 50.5, 0.01);
  EXPECT_NEAR(bounds.max.y, 51.5, 0.01);
  EXPECT_EQ(ui.repaints, (std::vector<double>{0}));
}

TEST(GridPaint, LinesInTwoStrokesAndTheLabelBoxAtTheCorner) {
  UiHarness ui;
  const raster::RasterViewGeometry view{200, 150, 1, {{0, 0}, {400, 300}}};
  int white_lines = 0;
  ui::Rect box;
  bool drawn_off_image = false;
  ui.frame([&](ui::Context& ctx) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ui::Painter painter(ctx, list, {{0, 0}, {400, 300}});
    int first = list->VtxBuffer.Size;
    grid::draw_grid_overlay(0, 0, painter, view, 1000, 600, std::nullopt, std::nullopt, 1);
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
      white_lines += list->VtxBuffer[i].col == ui::to_imgui(ui::Color32::white_alpha(56));
    }
    box = vertex_bounds(*list, ui::to_imgui(ui::Color32::black_alpha(180)), first);
    first = list->VtxBuffer.Size;
    const raster::RasterViewGeometry away{-5000, 150, 1, {{0, 0}, {400, 300}}};
    grid::draw_grid_overlay(0, 0, painter, away, 1000, 600, std::nullopt, std::nullopt, 1);
    drawn_off_image = list->VtxBuffer.Size != first;
  });
  // Seven lines (four vertical, three horizontal), each a quad of four vertices in the first stroke.
  EXPECT_EQ(white_lines, 7 * 4);
  EXPECT_NEAR(box.max.x, 400 - 12 + 3 - 0.5, 0.01);
  EXPECT_NEAR(box.max.y, 300 - 56 + 3 - 0.5, 0.01);
  EXPECT_LT(box.min.x, box.max.x - 100) << "the box holds the whole label";
  EXPECT_FALSE(drawn_off_image);
}

}  // namespace
}  // namespace corvane::render
