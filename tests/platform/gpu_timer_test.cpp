// The GPU timer around toolkit frames offscreen: no result before a span has ended, a span of real drawing
// takes time, and each new span replaces the last one's result without leaving an OpenGL error behind.
#include <gtest/gtest.h>

#include <imgui.h>

#include "platform/gui/gl_check.h"
#include "platform/gui/gpu_timer.h"
#include "support/gl_harness.h"

namespace corvane::platform::gui {
namespace {

// A frame that fills the whole framebuffer many times over.
void overdraw() {
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  for (int i = 0; i < 200; ++i) {
    painter.AddRectFilled(ImVec2(0, 0), ImVec2(512, 512), IM_COL32(i, 255 - i, 128, 200));
  }
}

TEST(GpuTimer, TimesEachEndedSpanOfDrawing) {
  auto harness = testing::make_gl_harness({.width = 512, .height = 512});
  ASSERT_TRUE(harness);
  auto timer = GpuTimer::create();
  ASSERT_TRUE(timer) << timer.error().long_form();
  EXPECT_FALSE(timer->elapsed_nanoseconds());
  timer->begin();
  EXPECT_FALSE(timer->elapsed_nanoseconds()) << "a running span has no result";

  harness->run_frame(overdraw);
  timer->end();
  const auto first = timer->elapsed_nanoseconds();
  ASSERT_TRUE(first);
  EXPECT_GT(*first, 0U);

  // An end without a begin keeps the last result; a second span is timed afresh.
  timer->end();
  EXPECT_EQ(timer->elapsed_nanoseconds(), first);
  timer->begin();
  harness->run_frame(overdraw);
  timer->end();
  const auto second = timer->elapsed_nanoseconds();
  ASSERT_TRUE(second);
  EXPECT_GT(*second, 0U);
  EXPECT_TRUE(check_gl_errors());
}

TEST(GpuTimer, ATimerDroppedWhileRunningLeavesTheQuerySlotFree) {
  auto harness = testing::make_gl_harness();
  ASSERT_TRUE(harness);
  {
    auto running = GpuTimer::create();
    ASSERT_TRUE(running);
    running->begin();
  }
  auto timer = GpuTimer::create();
  ASSERT_TRUE(timer);
  timer->begin();
  harness->run_frame(overdraw);
  timer->end();
  EXPECT_TRUE(timer->elapsed_nanoseconds());
  EXPECT_TRUE(check_gl_errors());
}

}  // namespace
}  // namespace corvane::platform::gui
