// The status bar's texts and rules: the frame or slice label, file sizes, wheel steps, and the cine step of a
// study (ends, loop, phases without a matching location) with the timer on an injected clock; and in toolkit
// frames the study group's posted frame requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <imgui_internal.h>

#include "app/status_bar.h"
#include "app_fakes.h"
#include "ui/ui_harness.h"
#include "workstation/cine_controls.h"
#include "workstation/state.h"

namespace corvane::app {
namespace {

using testing::AppHarness;
using testing::StackShape;
using testing::study_index;
using ui::WheelEvent;
using ui::WheelUnit;

// The frame index counts from 0 and the text from 1, padded with spaces to the digits of the
// count: index 6 of 120 becomes "  7". The first argument picks English, the last slice rather
// than frame.
TEST(StatusBar, FrameSliceLabelKeepsItsWidth) {
  EXPECT_EQ(frame_slice_label(true, 6, 120, true), "Slice   7 / 120");
  EXPECT_EQ(frame_slice_label(true, 119, 120, false), "Frame 120 / 120");
  EXPECT_EQ(frame_slice_label(true, 0, 120, false).size(), frame_slice_label(true, 119, 120, false).size());
  EXPECT_EQ(frame_slice_label(false, 1, 9, false), "第 2 / 9 帧");
  EXPECT_EQ(frame_slice_label(false, 4, 10, true), "第  5 / 10 层");
}

// The unit is chosen from the byte count before rounding, so 1048575 is still "1024 KB" and one
// byte more is "1.0 MB". KB are whole and at least 1, even for an empty file. GB is the last unit:
// the largest 64-bit count stays in it.
TEST(StatusBar, FileSizeTexts) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "1 KB"},         {1023, "1 KB"},      {1536, "2 KB"},          {1048575, "1024 KB"},
      {1048576, "1.0 MB"}, {5767168, "5.5 MB"}, {1073741824, "1.00 GB"}, {UINT64_MAX, "17179869184.00 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_size_text(c.bytes), c.text) << c.bytes;
  }
}

// Upward deltas are positive and step back, so the signs of delta and steps are opposite. A Line
// or Page event is one step whatever its size and clears the accumulator. Small Point deltas add
// up, one step for each 35: 30 + 5 + 5 gives one step and leaves 5, while 300 + 7 is held to six
// steps and leaves 307 - 210 = 97.
TEST(StatusBar, WheelStepsFromEvents) {
  struct Case {
    const char* name;
    std::vector<WheelEvent> events;
    // What earlier frames left over; wheel_steps_from_events takes it by reference and updates it.
    float accumulator_before;
    std::int32_t steps;
    float accumulator_after;
  };
  const auto event = [](WheelUnit unit, float dx, float dy) { return WheelEvent{unit, {dx, dy}, {}}; };
  const auto point = [&](float dy) { return event(WheelUnit::Point, 0, dy); };
  const auto line = [&](float dy) { return event(WheelUnit::Line, 0, dy); };
  const Case cases[] = {
      {"notch up steps back", {line(1)}, 20, -1, 0},
      {"two notches down", {line(-1), line(-1)}, 0, 2, 0},
      {"page", {event(WheelUnit::Page, 0, -0.2f)}, 0, 1, 0},
      {"large point delta", {point(-12)}, 0, 1, 0},
      {"sideways tilt", {event(WheelUnit::Line, 1, 0)}, 10, 0, 0},
      {"touchpad gathers", {point(5), point(5)}, 30, -1, 5},
      {"reversal restarts", {point(-5)}, 30, 0, -5},
      {"at most six", {point(7)}, 300, -6, 97},
      {"not a number", {point(NAN), line(NAN)}, 4, 0, 0},
  };
  for (const Case& c : cases) {
    float accumulator = c.accumulator_before;
    std::int32_t steps = 0;
    wheel_steps_from_events(c.events, accumulator, steps);
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_FLOAT_EQ(accumulator, c.accumulator_after) << c.name;
  }
}

// Wrapping needs both playing and loop. A step past an end without them gives no target and leaves
// playback stopped, while a step of 0 gives no target but lets it run on.
TEST(StudyCine, StepsStopAtTheEndsOrWrapWhilePlayingWithLoop) {
  const auto index = study_index({{{20, false}}});
  const StackAddress selection{0, 0, 0};
  struct Case {
    const char* name;
    std::uint64_t shown;
    int step;
    bool playing;
    bool loop;
    std::optional<std::uint64_t> target;
    bool playing_after;
  };
  const Case cases[] = {
      {"forward", 3, 1, true, false, 4, true},
      {"last frame, no loop", 19, 1, true, false, std::nullopt, false},
      {"last frame, loop", 19, 1, true, true, 0, true},
      {"first frame backwards, loop", 0, -1, true, true, 19, true},
      {"next at the end does not wrap", 19, 1, false, true, std::nullopt, false},
      {"no step", 5, 0, true, true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because study_cine_step clears playing in the settings it is given.
    workstation::PlaybackSettings playback;
    playback.playing = c.playing;
    playback.loop_playback = c.loop;
    const StudyCineStep step = study_cine_step(*index, selection, c.shown, {}, false, c.step, playback);
    EXPECT_EQ(step.target ? std::optional(step.target->frame) : std::nullopt, c.target) << c.name;
    EXPECT_EQ(playback.playing, c.playing_after) << c.name;
    EXPECT_FALSE(step.no_matching_location) << c.name;
  }
}

TEST(StudyCine, PhaseWithoutAMatchingLocationStopsPlayback) {
  // Stacks without geometry share no location.
  const auto index = study_index({{{3, false}, {3, false}}});
  // The second number of each pair is a stack's index, so the step goes from stack 0 to stack 1
  // rather than to the next frame.
  const std::vector<std::pair<std::int32_t, std::uint64_t>> phases = {{1, 0}, {2, 1}};
  workstation::PlaybackSettings playback;
  playback.playing = true;
  const StudyCineStep step = study_cine_step(*index, {0, 0, 0}, 1, phases, true, 1, playback);
  EXPECT_FALSE(step.target.has_value());
  EXPECT_TRUE(step.no_matching_location);
  EXPECT_FALSE(playback.playing);
  // A stack that is not in its own phase list takes no step.
  playback.playing = true;
  // The selection is stack 1 but the list names only stacks 0 and 2. Unlike the failed match
  // above, this leaves playback running and raises no flag.
  const StudyCineStep outside = study_cine_step(*index, {0, 0, 1}, 1, {{{1, 0}, {2, 2}}}, true, 1, playback);
  EXPECT_FALSE(outside.target.has_value());
  EXPECT_FALSE(outside.no_matching_location);
  EXPECT_TRUE(playback.playing);
}

// The bottom bar over the stand-in application with a study of 20 frames, at a clock the test moves.
struct StatusScene {
  ui::test::UiHarness h;
  AppHarness app;
  // Starts at the clock's epoch and moves only when a test adds to it, so intervals are exact and
  // no test has to sleep.
  Clock::time_point now{};

  StatusScene() {
    StudyDocument study(study_index({{{20, false}}}));
    // Marks frame 0 as already on screen; playback waits for the current frame to arrive before it
    // steps.
    study.frame_shown = 0;
    app.app->document = std::move(study);
    app.app->english = true;
  }
  StudyDocument& study() { return std::get<StudyDocument>(app.app->document); }
  void frame(ui::FrameInput input = {}) {
    h.frame([&](ui::Context& ctx) { show_bottom_bar(ctx, *app.app, theme::dark_palette, now); },
            std::move(input));
  }
  // Gathers the frame numbers from the loader's view requests in the order they were posted,
  // passing over other kinds of request. The list covers the whole life of the scene, so each
  // check sees the earlier requests too.
  std::vector<std::uint64_t> requested_frames() const {
    std::vector<std::uint64_t> frames;
    for (const source::ViewRequest& request : app.loader->views) {
      if (const auto* frame = std::get_if<source::FrameRequest>(&request)) {
        frames.push_back(frame->frame);
      }
    }
    return frames;
  }
};

TEST(StatusBar, PlayingStepsOncePerIntervalWhenReady) {
  using std::chrono::milliseconds;
  StatusScene s;
  // A reference into the application, so the last check sees the bar itself stopping playback.
  workstation::PlaybackSettings& playback = s.app.app->playback;
  // The timer starts from this time, so the settings are made before the clock moves. The interval
  // is about 83 ms: 50 ms is too early, 90 ms is enough.
  playback = workstation::default_playback_settings(s.now);
  playback.playing = true;
  s.now += milliseconds(50);
  s.frame();
  EXPECT_TRUE(s.requested_frames().empty());  // 1/12 s has not passed
  s.now += milliseconds(40);
  s.frame();
  EXPECT_EQ(s.requested_frames(), std::vector<std::uint64_t>{1});
  EXPECT_EQ(s.study().frame, 1u);
  EXPECT_TRUE(s.app.app->loading);
  // While the frame loads no step is taken, however long it takes; one follows once it has arrived.
  s.now += milliseconds(500);
  // Six intervals have passed by now, yet they are not made up for later: once frame 1 arrives, a
  // single request for frame 2 follows.
  s.frame();
  EXPECT_EQ(s.requested_frames().size(), 1u);
  // The test plays the loader's part here. Both the cleared flag and the new frame_shown tell the
  // bar that frame 1 has arrived, and as the interval is long over, the step comes without moving
  // the clock.
  s.app.app->loading = false;
  s.study().frame_shown = 1;
  s.frame();
  EXPECT_EQ(s.requested_frames(), (std::vector<std::uint64_t>{1, 2}));
  // An error stops playback.
  s.app.app->loading = false;
  // Loading was cleared just before, so it is the error and not a pending frame that the bar
  // reacts to.
  s.app.app->status = Error::plain("broken");
  s.frame();
  EXPECT_FALSE(playback.playing);
}

// Every vertex the frame's windows drew, in order.
std::vector<ImVec2> drawn_vertices() {
  std::vector<ImVec2> vertices;
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (window->Active) {
      for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
        vertices.push_back(v.pos);
      }
    }
  }
  return vertices;
}

// One frame of the bottom bar; the vertices it drew.
std::vector<ImVec2> frame_vertices(StatusScene& s) {
  std::vector<ImVec2> drawn;
  s.h.frame([&](ui::Context& ctx) { show_bottom_bar(ctx, *s.app.app, theme::dark_palette, s.now); }, {},
            [&] { drawn = drawn_vertices(); });
  return drawn;
}

// A stepped frame that arrives within 150 ms leaves the row as it was; a longer load shows its indicator,
// with a frame asked for the moment it is due.
TEST(StatusBar, TheLoadingIndicatorWaitsForALongLoad) {
  using std::chrono::milliseconds;
  StatusScene s;
  std::vector<ImVec2> before;
  std::vector<ImVec2> drawn;
  const auto frame = [&] { drawn = frame_vertices(s); };
  frame();
  frame();
  before = drawn;

  s.app.app->loading = true;
  frame();
  EXPECT_EQ(drawn, before) << "the load has just begun";
  ASSERT_FALSE(s.h.repaints.empty());
  EXPECT_NEAR(*std::ranges::min_element(s.h.repaints), 0.15, 1e-6);
  s.now += milliseconds(100);
  frame();
  EXPECT_EQ(drawn, before);
  s.app.app->loading = false;
  frame();
  EXPECT_EQ(drawn, before) << "the frame came within 150 ms";

  s.app.app->loading = true;
  frame();
  s.now += milliseconds(149);
  frame();
  EXPECT_EQ(drawn, before) << "a new load starts its own wait";
  s.now += milliseconds(1);
  frame();
  EXPECT_NE(drawn, before) << "a load of 150 ms shows the indicator";
  s.now += milliseconds(1000);
  frame();
  EXPECT_NE(drawn, before);
  s.app.app->loading = false;
  frame();
  frame();
  EXPECT_EQ(drawn, before);
}

// The workstation's volume is still loading while it goes to the GPU, after its build has arrived.
TEST(StatusBar, AVolumeOnItsWayToTheGpuIsStillLoading) {
  using std::chrono::milliseconds;
  StatusScene s;
  s.app.app->workstation.emplace();
  s.app.app->workstation_shown = true;
  std::vector<ImVec2> drawn;
  const auto frame = [&] { drawn = frame_vertices(s); };
  frame();
  frame();
  const std::vector<ImVec2> idle = drawn;
  s.app.app->workstation->main.upload = std::make_unique<workstation::PaneUpload>();
  frame();
  s.now += milliseconds(200);
  frame();
  EXPECT_NE(drawn, idle) << "the indicator shows while slices go up";
  s.app.app->workstation->main.upload.reset();
  frame();
  frame();
  EXPECT_EQ(drawn, idle);
}

}  // namespace
}  // namespace corvane::app
