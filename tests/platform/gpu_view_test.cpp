// `GpuViewCallback` inside whole toolkit frames: the view lands on its rectangle (y flipped, scaled to
// framebuffer pixels), nothing is drawn outside the painter's clip rectangle, and the toolkit's own drawing
// after the view is unharmed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/gui/gpu_view.h"
#include "support/gl_harness.h"

namespace corvane::platform::gui {
namespace {

using testing::GlHarness;
using testing::keep_screenshot;
using testing::pixel_at;

// The full-view triangle coloured by its uv: red grows to the right, green downwards, blue marks the view.
constexpr const char* kFragment = R"(#version 430 core
layout(location = 0) in vec2 uv;
out vec4 colour;
void main() {
  colour = vec4(uv, 1.0, 0.5);
}
)";

// Half-open in both directions: a point on the min edge is inside, one on the max edge is not, so
// rectangles that share an edge never both claim a pixel centre. The values are in points, not
// framebuffer pixels.
struct Rect {
  float min_x, min_y, max_x, max_y;
  bool contains(float x, float y) const { return x >= min_x && x < max_x && y >= min_y && y < max_y; }
};

// The view reaches past the window or the screen in all four cases, so a wrong clip and a wrong
// placement both show up as wrong pixels.
struct Case {
  const char* name;
  float scale;  // framebuffer pixels per point
  Rect window;  // the toolkit window whose draw list holds the view; its clip rectangle
  Rect view;    // the view's rectangle, partly outside the window or the screen
};

TEST(GpuViewCallback, DrawsOnItsRectangleInsideTheClipOnly) {
  // The display is 64 × 48 points.
  const Case cases[] = {
      {"crossing the window's right and bottom edges", 1, {8, 6, 40, 30}, {24, 14, 56, 38}},
      {"crossing the window's left and top edges", 1, {20, 16, 60, 44}, {4, 2, 36, 28}},
      {"crossing the screen's edges", 1, {0, 0, 64, 48}, {40, 30, 80, 60}},
      {"at two pixels per point", 2, {8, 6, 40, 30}, {24, 14, 56, 38}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto width = static_cast<std::uint32_t>(64 * c.scale);
    const auto height = static_cast<std::uint32_t>(48 * c.scale);
    auto created = GlHarness::create({.width = width, .height = height, .framebuffer_scale = c.scale});
    ASSERT_TRUE(created) << created.error().long_form();
    GlHarness& harness = **created;
    auto layout = harness.device().create_bind_group_layout("uv", {});
    ASSERT_TRUE(layout);
    auto pipeline =
        harness.device().create_render_pipeline({"uv", *layout, full_view_vertex_source(), kFragment});
    ASSERT_TRUE(pipeline) << pipeline.error().long_form();
    auto group = harness.device().create_bind_group("uv", *layout, {});
    ASSERT_TRUE(group);
    // Watches the pipeline without owning it, so that it can be seen to expire once the last owner
    // lets go.
    std::weak_ptr<const RenderPipeline> watched = *pipeline;

    // A marker the toolkit draws after the view, at the window's top-left corner.
    const Rect marker{c.window.min_x, c.window.min_y, c.window.min_x + 2, c.window.min_y + 2};
    // Taken inside the frame but checked after it: a failing ASSERT in the lambda would return
    // from the lambda alone and skip End and PopStyleVar.
    ImVec2 clip_min;
    ImVec2 clip_max;
    const RgbaBuffer pixels = harness.run_frame([&] {
      // Without padding and border the clip rectangle equals the window's rectangle. The minimum
      // size must go down too: the first window is 40 - 8 = 32 wide and 30 - 6 = 24 high, and the
      // toolkit's default minimum of 32 × 32 would stretch it.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
      ImGui::SetNextWindowPos(ImVec2(c.window.min_x, c.window.min_y));
      ImGui::SetNextWindowSize(ImVec2(c.window.max_x - c.window.min_x, c.window.max_y - c.window.min_y));
      ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      clip_min = painter.GetClipRectMin();
      clip_max = painter.GetClipRectMax();
      add_gpu_view(harness.renderer(), painter, ImVec2(c.view.min_x, c.view.min_y),
                   ImVec2(c.view.max_x, c.view.max_y), {*pipeline, *group});
      // Drawn after the view's callback in the same draw list, so its yellow comes out right only
      // if the toolkit's render state is back in place.
      painter.AddRectFilled(ImVec2(marker.min_x, marker.min_y), ImVec2(marker.max_x, marker.max_y),
                            IM_COL32(255, 255, 0, 255));
      ImGui::End();
      ImGui::PopStyleVar(3);
    });
    // The pixel checks below take c.window as the clip rectangle, so this must hold first.
    ASSERT_EQ(clip_min.x, c.window.min_x);
    ASSERT_EQ(clip_min.y, c.window.min_y);
    ASSERT_EQ(clip_max.x, std::min(c.window.max_x, 64.0F));
    ASSERT_EQ(clip_max.y, std::min(c.window.max_y, 48.0F));
    // Drops the test's own reference; if the weak pointer still held after this, something from
    // the painted frame would be keeping the pipeline.
    pipeline->reset();
    EXPECT_TRUE(watched.expired()) << "the frame's callbacks are released once it is painted";

    int wrong = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        // Pixel centres back to points: at scale 2 pixel 48 lies at 48.5 / 2 = 24.25.
        const float px = (static_cast<float>(x) + 0.5F) / c.scale;
        const float py = (static_cast<float>(y) + 0.5F) / c.scale;
        const auto p = pixel_at(pixels, x, y);
        std::array<int, 4> expected = {0, 0, 0, 255};
        // The marker comes first because it covers the view where they overlap, as in the second
        // case at (20, 16). For view pixels the uv runs over the whole view, not its visible part:
        // in that case x = 20 gives (20.5 - 4) / 32 * 255 = 131.48, so red 131.
        if (marker.contains(px, py)) {
          expected = {255, 255, 0, 255};
        } else if (c.view.contains(px, py) && c.window.contains(px, py)) {
          // Without blending the view's alpha of one half is written as it is.
          expected = {
              static_cast<int>(std::lround((px - c.view.min_x) / (c.view.max_x - c.view.min_x) * 255)),
              static_cast<int>(std::lround((py - c.view.min_y) / (c.view.max_y - c.view.min_y) * 255)), 255,
              128};
        }
        bool same = true;
        for (int k = 0; k < 4; ++k) {
          same = same && std::abs(p[k] - expected[k]) <= 1;
        }
        // The counter rises only for wrong pixels, since && stops at the first false; five are
        // described, all are counted.
        if (!same && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                        << int(p[2]) << " " << int(p[3]) << ", expected " << expected[0] << " " << expected[1]
                        << " " << expected[2] << " " << expected[3];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    keep_screenshot(std::string("gpu_view_") + std::to_string(&c - cases), pixels);
  }
}

TEST(GpuViewCallback, EmptyOrNonFiniteRectanglesAddNothing) {
  auto created = GlHarness::create();
  ASSERT_TRUE(created) << created.error().long_form();
  GlHarness& harness = **created;
  auto layout = harness.device().create_bind_group_layout("uv", {});
  auto pipeline =
      harness.device().create_render_pipeline({"uv", *layout, full_view_vertex_source(), kFragment});
  auto group = harness.device().create_bind_group("uv", *layout, {});
  ASSERT_TRUE(layout && pipeline && group);
  const float nan = std::nanf("");
  // No width, a bottom edge above the top one, a NaN and an infinity.
  const ImVec2 rects[][2] = {
      {{10, 10}, {10, 20}}, {{10, 10}, {20, 5}}, {{nan, 0}, {20, 20}}, {{0, 0}, {INFINITY, 20}}};
  for (const auto& rect : rects) {
    // An untouched draw list already holds one command, and a callback would add another, so 1
    // means that nothing was added.
    int commands = 0;
    harness.run_frame([&] {
      ImDrawList& painter = *ImGui::GetForegroundDrawList();
      add_gpu_view(harness.renderer(), painter, rect[0], rect[1], {*pipeline, *group});
      commands = painter.CmdBuffer.Size;
    });
    EXPECT_EQ(commands, 1) << rect[0].x << ", " << rect[0].y << " – " << rect[1].x << ", " << rect[1].y;
  }
}

}  // namespace
}  // namespace corvane::platform::gui
