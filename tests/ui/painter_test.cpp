// The painter's extra shapes as they land in the draw list: ellipses, dashes, inside strokes, feathered
// shadows, opacity and clipping.
#include "ui/painter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/ui_harness.h"

namespace corvane::ui::test {
namespace {

// The vertices a drawing call added to the current window's draw list.
template <typename Draw>
std::vector<ImDrawVert> added(Region& r, Draw&& draw) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int before = list->VtxBuffer.Size;
  draw(r.painter());
  return {list->VtxBuffer.Data + before, list->VtxBuffer.Data + list->VtxBuffer.Size};
}

Rect extent(const std::vector<ImDrawVert>& v) {
  Rect e{v.front().pos, v.front().pos};
  for (const ImDrawVert& x : v) {
    e = e.union_with({x.pos, x.pos});
  }
  return e;
}

TEST(Painter, Shapes) {
  UiHarness h;
  h.scene([&](Region& r) {
    // Ellipse: every outline vertex lies on the ellipse, within the anti-aliasing fringe.
    const ImVec2 c{200, 200};
    const auto ellipse = added(r, [&](const Painter& p) { p.ellipse_stroke(c, {70, 48}, {1.4f, white}); });
    ASSERT_FALSE(ellipse.empty());
    for (const ImDrawVert& v : ellipse) {
      const float dx = (v.pos.x - c.x) / 70;
      const float dy = (v.pos.y - c.y) / 48;
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.0f, 0.04f);
    }
    // Dashes of 8 and gaps of 6 along 100 points: 8 dashes, each drawn like one line.
    const auto one = added(r, [&](const Painter& p) { p.line({0, 0}, {8, 0}, {1.5f, white}); });
    const auto dashes = added(r, [&](const Painter& p) {
      p.dashed_line({0, 10}, {100, 10}, {1.5f, white}, 8, 6);
    });
    EXPECT_EQ(dashes.size(), 8 * one.size());
    EXPECT_FLOAT_EQ(extent(dashes).max.x - extent(dashes).min.x, 100 + (extent(one).width() - 8));
    // A stroke inside a rectangle stays half its width further in than one on the edge.
    const Rect box{{300, 300}, {400, 340}};
    const Rect inside = extent(added(r, [&](const Painter& p) {
      p.rect_stroke(box, 6, {2, white}, StrokeKind::Inside);
    }));
    const Rect middle = extent(added(r, [&](const Painter& p) { p.rect_stroke(box, 6, {2, white}); }));
    EXPECT_NEAR(inside.min.x - middle.min.x, 1.0f, 1e-3f);
    EXPECT_NEAR(middle.max.y - inside.max.y, 1.0f, 1e-3f);
  });
}

TEST(Painter, ShadowIsAFeatheredMeshOnTheWhitePixel) {
  UiHarness h;
  h.scene([&](Region& r) {
    const Rect bar{{100, 100}, {336, 140}};
    const Shadow shadow{{0, 2}, 14, 0, Color32::black_alpha(120)};
    const auto v = added(r, [&](const Painter& p) { p.shadow(bar, 12, shadow); });
    ASSERT_FALSE(v.empty());
    const ImVec2 white_uv = ImGui::GetWindowDrawList()->_Data->TexUvWhitePixel;
    int solid = 0;
    int clear = 0;
    for (const ImDrawVert& x : v) {
      EXPECT_EQ(x.uv, white_uv);
      const unsigned alpha = x.col >> IM_COL32_A_SHIFT;
      solid += alpha == 120;
      clear += alpha == 0;
    }
    EXPECT_EQ(solid + clear, static_cast<int>(v.size()));
    EXPECT_EQ(solid, clear);
    // Blurred over 14 points: 7 beyond the moved shape, 7 within it.
    EXPECT_EQ(extent(v), (Rect{{93, 95}, {343, 149}}));
  });
}

TEST(Painter, OpacityAndClipping) {
  UiHarness h;
  h.scene([&](Region& r) {
    const Painter half = r.painter().with_opacity(0.5f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    int before = list->VtxBuffer.Size;
    half.rect_filled({{10, 10}, {20, 20}}, 0, Color32::rgb(0x10AA72));
    // Half of the premultiplied colour, in straight alpha (a channel may lose one step to rounding).
    const ImU32 col = list->VtxBuffer[before].col;
    EXPECT_EQ(col >> IM_COL32_A_SHIFT, 128u);
    EXPECT_NEAR(static_cast<int>((col >> IM_COL32_G_SHIFT) & 0xFF), 0xAA, 1);
    EXPECT_NEAR(static_cast<int>((col >> IM_COL32_R_SHIFT) & 0xFF), 0x10, 1);
    before = list->VtxBuffer.Size;
    half.with_opacity(0.0f).rect_filled({{10, 10}, {20, 20}}, 0, white);
    EXPECT_EQ(list->VtxBuffer.Size, before) << "nothing is drawn at opacity 0";

    const Painter clipped = r.painter().with_clip({{50, 50}, {150, 150}}).with_clip({{100, 0}, {400, 120}});
    EXPECT_EQ(clipped.clip(), (Rect{{100, 50}, {150, 120}}));
    clipped.rect_filled({{0, 0}, {300, 300}}, 0, white);
    const ImDrawCmd& cmd = list->CmdBuffer.back().ElemCount > 0 ? list->CmdBuffer.back()
                                                                : list->CmdBuffer[list->CmdBuffer.Size - 2];
    EXPECT_EQ(cmd.ClipRect.x, 100);
    EXPECT_EQ(cmd.ClipRect.w, 120);
    before = list->VtxBuffer.Size;
    r.painter().with_clip({{0, 0}, {10, 10}}).with_clip({{20, 20}, {30, 30}}).circle_filled({5, 5}, 3, white);
    EXPECT_EQ(list->VtxBuffer.Size, before) << "an empty clip draws nothing";
  });
}

}  // namespace
}  // namespace corvane::ui::test
