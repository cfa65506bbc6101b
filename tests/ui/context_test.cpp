// What the context derives from a frame's input (zoom factor, smoothed scroll, key presses), animated
// booleans, per-id memory and the wanted cursor.
#include "ui/context.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/ui_harness.h"

namespace corvane::ui::test {
namespace {

// Runs frames on a harness context and checks what the context makes of them. Wheel input goes in
// with a frame and is read back after it, while animated values, temporary memory and the cursor
// are used inside the frame body; key presses are checked on the input itself, with no frame. Each
// test builds its own state, so anything that carries over does so between the frames of one test.
TEST(FrameInputs, WheelZoomAndSmoothedScroll) {
  UiHarness h;
  Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  FrameInput zoom;
  // A wheel line counts as 35 points, so two of them with the command modifier make 70 and zoom by
  // exp(70 / 200), about 1.42. None of it may reach the scroll.
  zoom.wheel_events = {{WheelUnit::Line, {0, 1}, ctrl}, {WheelUnit::Line, {0, 1}, ctrl}};
  h.frame([](Context&) {}, zoom);
  EXPECT_NEAR(h.ctx.zoom_delta(), std::exp(70.0f / 200.0f), 1e-5f);
  EXPECT_EQ(h.ctx.raw_scroll_delta(), ImVec2(0, 0));

  FrameInput scroll;
  scroll.wheel_events = {{WheelUnit::Line, {0, -2}, {}}, {WheelUnit::Point, {3, 0}, {}}};
  h.frame([](Context&) {}, scroll);
  EXPECT_EQ(h.ctx.zoom_delta(), 1.0f);
  EXPECT_EQ(h.ctx.raw_scroll_delta(), ImVec2(3, -70));
  // The smoothed delta spreads the same amount over a few frames, asking for them.
  EXPECT_FALSE(h.repaints.empty());
  float total = h.ctx.smooth_scroll_delta().y;
  EXPECT_LT(total, 0);
  EXPECT_GT(total, -70);
  int frames = 1;
  // The cap of 100 frames ends the loop if the remainder never becomes exactly zero. Summing every
  // frame's share shows that smoothing neither loses nor adds scroll.
  while (h.ctx.smooth_scroll_delta().y != 0 && frames < 100) {
    h.frame([](Context&) {});
    total += h.ctx.smooth_scroll_delta().y;
    ++frames;
  }
  EXPECT_NEAR(total, -70, 1e-3f);
  EXPECT_LT(frames, 20);
}

TEST(FrameInputs, EveryPressAndRepeatCounts) {
  FrameInput input;
  Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  input.key_presses = {{Key::ArrowDown, {}, false}, {Key::ArrowDown, {}, true}, {Key::O, ctrl, false}};
  const auto no_ctrl = [](const Modifiers& m) { return !m.ctrl && !m.alt; };
  EXPECT_TRUE(input.pressed(Key::ArrowDown));
  EXPECT_TRUE(input.pressed(Key::O, [](const Modifiers& m) { return m.command; }));
  // The O press carries ctrl, so the filter has to reject it although the key matches.
  EXPECT_FALSE(input.pressed(Key::O, no_ctrl));
  EXPECT_FALSE(input.pressed(Key::I));
  const auto presses = std::count_if(input.key_presses.begin(), input.key_presses.end(),
                                     [](const KeyPress& p) { return p.key == Key::ArrowDown; });
  EXPECT_EQ(presses, 2);
}

TEST(ContextMemory, AnimatedBooleanMovesLinearlyOverTheAnimationTime) {
  UiHarness h;
  h.dt = 1.0f / 60.0f;
  const ImGuiID id = 42;
  std::vector<float> values;
  bool target = false;
  for (int i = 0; i < 9; ++i) {
    if (i == 1) {
      target = true;
    }
    // The frame that first passes the new target already moves the value, which is why values[1]
    // is 0.2 and not 0.
    h.frame([&](Context& ctx) { values.push_back(ctx.animate_bool(id, target)); });
  }
  EXPECT_EQ(values[0], 0.0f) << "the first call starts at its value";
  // 1/12 s at 60 frames per second: five steps of 0.2.
  EXPECT_NEAR(values[1], 0.2f, 1e-5f);
  EXPECT_NEAR(values[3], 0.6f, 1e-5f);
  EXPECT_EQ(values[5], 1.0f);
  EXPECT_EQ(values[8], 1.0f);
}

TEST(ContextMemory, TemporaryMemoryAndCursor) {
  UiHarness h;
  h.frame([](Context& ctx) {
    ctx.temp<int>(7) = 3;
    ctx.set_cursor(CursorIcon::PointingHand);
  });
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  h.frame([](Context& ctx) {
    EXPECT_EQ(ctx.temp<int>(7), 3);
    EXPECT_EQ(ctx.temp<float>(8, 2.5f), 2.5f);
    ctx.clear_temp(7);
    // A cleared id starts again from a zero int; the 3 of the first frame is gone.
    EXPECT_EQ(ctx.temp<int>(7), 0);
    EXPECT_EQ(ctx.wanted_cursor(), CursorIcon::Default) << "the cursor is asked for frame by frame";
    ctx.set_cursor(CursorIcon::Crosshair);
  });
  EXPECT_EQ(h.ctx.wanted_cursor(), CursorIcon::Crosshair);
}

}  // namespace
}  // namespace corvane::ui::test
