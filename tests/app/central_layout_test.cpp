// Where the central view's parts go: the zoom slot by width and document, the bar's height threshold and the
// pointer over it, the navigator's and the scale bar's room, and the start box by recent rows.
#include "app/central_layout.h"

#include <gtest/gtest.h>

#include "ui/ui_harness.h"

namespace corvane::app {
namespace {

// Views 419 and 420 points wide sit on either side of the switch to the compact bar. The grid adds
// 42 points to the compact slot (92 to 134) and 108 to the full one (236 to 344).
TEST(CentralLayout, ZoomSlotWidthByCompactnessAndGrid) {
  struct Case {
    float view_width;
    bool with_grid;
    bool compact;
    float slot_width;
  } cases[] = {
      {419, false, true, 92}, {419, true, true, 134}, {420, false, false, 236}, {800, true, false, 344}};
  for (const Case& c : cases) {
    const ui::Rect view{{10, 20}, {10 + c.view_width, 520}};
    const CentralLayout layout = central_layout(view, true, c.with_grid);
    EXPECT_EQ(layout.compact, c.compact) << c.view_width;
    EXPECT_FLOAT_EQ(layout.zoom_slot.width(), c.slot_width) << c.view_width;
    EXPECT_FLOAT_EQ(layout.zoom_slot.center().x, view.center().x);
    // The view ends at y 520, so the slot is 40 points high with 12 points below it.
    EXPECT_EQ(layout.zoom_slot.min.y, 468);
    EXPECT_EQ(layout.zoom_slot.max.y, 508);
  }
  // Narrower than the slot: it starts 4 points in from the left edge.
  EXPECT_EQ(central_layout({{10, 0}, {110, 400}}, true, false).zoom_slot.min.x, 14);
}

TEST(CentralLayout, BarNeedsAnImageSizeAndMoreThan160Points) {
  // The height limit is exclusive, and without an image size even 600 points show no bar.
  EXPECT_FALSE(central_layout({{0, 0}, {800, 160}}, true, false).bar_shown);
  EXPECT_TRUE(central_layout({{0, 0}, {800, 161}}, true, false).bar_shown);
  EXPECT_FALSE(central_layout({{0, 0}, {800, 600}}, false, false).bar_shown);

  const CentralLayout layout = central_layout({{0, 0}, {800, 600}}, true, false);
  const ui::Rect slot = layout.zoom_slot;
  // The bar's hit area reaches 2 points beyond the slot, edge included, so 2.5 points out is a
  // miss.
  EXPECT_TRUE(pointer_over_bar(layout, ImVec2{slot.min.x - 2, slot.min.y}));
  EXPECT_TRUE(pointer_over_bar(layout, slot.max + ImVec2{2, 2}));
  EXPECT_FALSE(pointer_over_bar(layout, ImVec2{slot.min.x - 2.5f, slot.min.y}));
  EXPECT_FALSE(pointer_over_bar(layout, std::nullopt));
  // Only the flag differs in this copy, which proves that a hidden bar ignores a pointer at its
  // very centre.
  CentralLayout hidden = layout;
  hidden.bar_shown = false;
  EXPECT_FALSE(pointer_over_bar(hidden, slot.center()));
}

TEST(CentralLayout, NavigatorScaleBarAndToastRoom) {
  // The first view fails on width alone, the second on height alone.
  EXPECT_FALSE(navigator_fits({{0, 0}, {500, 400}}));
  EXPECT_FALSE(navigator_fits({{0, 0}, {600, 299}}));
  EXPECT_TRUE(navigator_fits({{0, 0}, {520, 300}}));
  EXPECT_EQ(navigator_position({{0, 10}, {800, 600}}), (ImVec2{584, 22}));

  // An 800-point view: the grid slot ends at 572, leaving 228 points.
  const ui::Rect view{{0, 0}, {800, 600}};
  const CentralLayout layout = central_layout(view, true, true);
  // A bar of 195 leaves 33 of the 228 points and fits; 196 leaves 32 and does not.
  EXPECT_TRUE(scale_bar_fits(layout, view, 195));
  EXPECT_FALSE(scale_bar_fits(layout, view, 196));
  EXPECT_EQ(scale_bar_anchor(view), (ImVec2{784, 576}));
  // The slot's top is 600 - 12 - 40 = 548, so the toast is anchored 12 points above it.
  EXPECT_EQ(toast_anchor(layout), (ImVec2{400, 536}));
  EXPECT_EQ(toast_max_width({{0, 0}, {200, 100}}), 180);
  EXPECT_EQ(toast_max_width({{0, 0}, {500, 100}}), 380);
  EXPECT_EQ(toast_max_width({{0, 0}, {1260, 100}}), 520);
}

TEST(CentralLayout, StartBoxGrowsWithTheRecentRows) {
  // The actions add 52 points. Going from three rows to five adds 64, or 32 a row.
  struct Case {
    bool actions;
    std::size_t rows;
    float height;
  } cases[] = {{false, 0, 134}, {true, 0, 186}, {true, 3, 326}, {true, 5, 390}};
  const ui::Rect view{{0, 0}, {1000, 800}};
  for (const Case& c : cases) {
    const ui::Rect box = start_box(view, c.actions, c.rows);
    EXPECT_FLOAT_EQ(box.height(), c.height) << c.rows;
    EXPECT_FLOAT_EQ(box.width(), 360);
    EXPECT_EQ(box.center(), view.center());
  }
  // The box keeps 32 points of the width free, and a view narrower than that gives zero, not a
  // negative width.
  EXPECT_FLOAT_EQ(start_box({{0, 0}, {300, 800}}, true, 0).width(), 268);
  EXPECT_FLOAT_EQ(start_box({{0, 0}, {20, 800}}, true, 0).width(), 0);
}

}  // namespace
}  // namespace corvane::app
