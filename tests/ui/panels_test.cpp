// Panel rectangles of the window, the side panel's resizing and its open and close animation.
#include "ui/panels.h"

#include <gtest/gtest.h>

#include <optional>

#include "ui/ui_harness.h"

namespace corvane::ui::test {
namespace {

// Lays panels out in a 1260 by 820 window and checks the rectangles they leave one another. One
// helper runs a single frame that adds the bars, then the side panel, then the central panel,
// which gets what remains. The resize and slide tests call it repeatedly on one harness, because
// the width and the animation carry over from frame to frame. The side panel starts 288 wide and
// is held between 240 and 380.
const SidePanelOptions side_options{288, 240, 380, true, {Margins{16, 14, 6, 12}, Color32::rgb(0x222222)}};

struct Rects {
  Rect top, strip, bottom, central;
  std::optional<Rect> side;
};

// The rectangles are caught inside the panel callbacks, so `side` stays empty when the side
// panel's callback does not run.
Rects lay_out(UiHarness& h, bool strip, bool side) {
  Rects out;
  h.frame([&](Context& ctx) {
    top_panel(ctx, "top", 44, {Margins{10, 10, 0, 0}, Color32::rgb(0x222222)},
              [&](Region& r) { out.top = r.max_rect(); });
    if (strip) {
      top_panel(ctx, "workstation strip", 36, {Margins{10, 10, 0, 0}, Color32::rgb(0x222222)},
                [&](Region& r) { out.strip = r.max_rect(); });
    }
    bottom_panel(ctx, "bottom", 26, {Margins{12, 12, 0, 0}, Color32::rgb(0x222222)},
                 [&](Region& r) { out.bottom = r.max_rect(); });
    side_panel(ctx, "side", side, side_options, [&](Region& r) { out.side = r.max_rect(); });
    central_panel(ctx, {{}, Color32::rgb(0x161616)}, [&](Region& r) { out.central = r.max_rect(); });
  });
  return out;
}

TEST(Panels, RectanglesOfTheWindow) {
  struct Case {
    const char* name;
    bool strip;
    bool side;
    Rect central;
    std::optional<Rect> side_content;
  };
  // The side panel's left edge is 1260 - 288 = 972. Its margins then give a content from 972 + 16
  // = 988 to 1260 - 14 = 1246 across, and from 44 + 6 = 50 to 794 - 12 = 782 down. The strip
  // lowers both tops by 36.
  const Case cases[] = {
      {"bars only", false, false, {{0, 44}, {1260, 794}}, std::nullopt},
      {"side panel", false, true, {{0, 44}, {972, 794}}, Rect{{988, 50}, {1246, 782}}},
      {"strip and side panel", true, true, {{0, 80}, {972, 794}}, Rect{{988, 86}, {1246, 782}}},
  };
  for (const Case& c : cases) {
    UiHarness h;
    const Rects r = lay_out(h, c.strip, c.side);
    EXPECT_EQ(r.top, (Rect{{10, 0}, {1250, 44}})) << c.name;
    if (c.strip) {
      EXPECT_EQ(r.strip, (Rect{{10, 44}, {1250, 80}})) << c.name;
    }
    EXPECT_EQ(r.bottom, (Rect{{12, 794}, {1248, 820}})) << c.name;
    EXPECT_EQ(r.central, c.central) << c.name;
    EXPECT_EQ(r.side, c.side_content) << c.name;
    const ImGuiWindow* top = ImGui::FindWindowByName("top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Size.y, 44) << c.name;
  }
}

TEST(Panels, SidePanelResizeIsClamped) {
  struct Case {
    float pointer_x;
    float width;
  };
  // The width runs from the pointer to the window's right edge: 1260 - 100 = 1160 is cut to 380,
  // 1260 - 1250 = 10 is raised to 240, and 1260 - 960 = 300 stays.
  const Case cases[] = {{100, 380}, {1250, 240}, {960, 300}};
  for (const Case& c : cases) {
    UiHarness h;
    lay_out(h, false, true);
    // Two points right of the panel's edge at 972, near enough to grab it. The pointer gets a
    // frame there before the button goes down.
    h.mouse = {974, 400};
    lay_out(h, false, true);
    h.down[0] = true;
    lay_out(h, false, true);
    h.mouse = {c.pointer_x, 400};
    lay_out(h, false, true);
    lay_out(h, false, true);
    h.down[0] = false;
    const Rects r = lay_out(h, false, true);
    EXPECT_FLOAT_EQ(side_panel_width(h.ctx, "side", side_options), c.width) << c.pointer_x;
    EXPECT_FLOAT_EQ(r.central.max.x, 1260 - c.width) << c.pointer_x;
  }
}

TEST(Panels, SidePanelSlidesClosedAndOpen) {
  UiHarness h;
  lay_out(h, false, true);
  std::vector<float> widths;
  for (int i = 0; i < 8; ++i) {
    const Rects r = lay_out(h, false, false);
    widths.push_back(1260 - r.central.max.x);
    if (widths.back() > 0) {
      EXPECT_FALSE(h.repaints.empty()) << "frames are asked for while it moves";
    }
  }
  EXPECT_GT(widths.front(), 0);
  EXPECT_LT(widths.front(), 288);
  // Sorted when read backwards, so the width never grows while the panel closes.
  EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend()));
  EXPECT_EQ(widths.back(), 0);
  const Rects reopened = lay_out(h, false, true);
  EXPECT_GT(reopened.central.max.x, 972) << "it opens gradually too";
}

}  // namespace
}  // namespace corvane::ui::test
