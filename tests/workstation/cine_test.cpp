// Cine timing under a clock the test moves, the step rule at the ends, and the phases at one position.
#include <gtest/gtest.h>

#include <chrono>

#include "workstation/cine.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::workstation {
namespace {

using namespace std::chrono_literals;

// Checks cine playback with time points counted from a zero epoch, so nothing waits on a real
// clock. A timer step or a button press yields a step of -1, 0 or 1, and apply_cine_step turns
// such a step into a new position or none. The first test sends one settings object through all
// its calls, and each call may change when the next step is due, so their order matters. The last
// test looks up which stacks show the other phases of the same position.
TEST(CineTimerTest, StepsOneIntervalAfterPlayWithoutCatchingUp) {
  const Clock::time_point t0{};
  PlaybackSettings settings = default_playback_settings(t0);
  EXPECT_EQ(cine_timer_step(settings, t0 + 1s, 20, true).step, 0) << "not playing";
  EXPECT_FALSE(cine_timer_step(settings, t0 + 1s, 20, true).repaint_after);

  EXPECT_EQ(press_cine_button(settings, CineButton::PlayPause, t0), 0);
  EXPECT_TRUE(settings.playing);
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 12));
  CineTick tick = cine_timer_step(settings, t0, 20, true);
  EXPECT_EQ(tick.step, 0) << "Play does not step at once";
  EXPECT_EQ(tick.repaint_after, interval);
  EXPECT_EQ(cine_timer_step(settings, t0 + interval - 1ns, 20, true).step, 0);
  EXPECT_EQ(cine_timer_step(settings, t0 + interval, 20, true).step, 1);
  // A slow frame three intervals late gives one step, timed from now.
  EXPECT_EQ(cine_timer_step(settings, t0 + 4 * interval, 20, true).step, 1);
  EXPECT_EQ(cine_timer_step(settings, t0 + 4 * interval + interval / 2, 20, true).step, 0);
  // While the caller is not ready nothing accumulates.
  EXPECT_EQ(cine_timer_step(settings, t0 + 9 * interval, 20, false).step, 0);
  EXPECT_EQ(cine_timer_step(settings, t0 + 10 * interval, 20, true).step, 1);
  EXPECT_EQ(cine_timer_step(settings, t0 + 10 * interval, 20, true).step, 0);

  settings.reverse = true;
  settings.speed = 60;
  EXPECT_EQ(cine_timer_step(settings, t0 + 10 * interval + 17ms, 20, true).step, -1);
  EXPECT_EQ(cine_timer_step(settings, t0 + 20s, 1, true).step, 0) << "one frame never steps";

  EXPECT_EQ(press_cine_button(settings, CineButton::Next, t0), 1);
  EXPECT_FALSE(settings.playing);
  settings.playing = true;
  EXPECT_EQ(press_cine_button(settings, CineButton::Previous, t0), -1);
  EXPECT_FALSE(settings.playing);
}

TEST(CineTimerTest, AppliesStepsWithLoopOnlyWhilePlaying) {
  struct Case {
    const char* name;
    bool playing, loop;
    std::uint64_t position;
    int step;
    std::optional<std::uint64_t> result;
    bool still_playing;
  };
  // With 20 frames the last index is 19: 19 + 1 wraps to 0 and 0 - 1 wraps to 19, but only when
  // both playing and loop are set.
  const Case cases[] = {
      {"forward loop wraps to 0", true, true, 19, 1, 0, true},
      {"reverse loop wraps to the last", true, true, 0, -1, 19, true},
      {"without loop stops at the end", true, false, 19, 1, std::nullopt, false},
      {"Next on the last frame with loop", false, true, 19, 1, std::nullopt, false},
      {"inside", true, false, 3, 1, 4, true},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, since running into the end without loop clears the playing
    // flag.
    PlaybackSettings settings = default_playback_settings({});
    settings.playing = c.playing;
    settings.loop_playback = c.loop;
    EXPECT_EQ(apply_cine_step(settings, c.position, 20, c.step), c.result) << c.name;
    EXPECT_EQ(settings.playing, c.still_playing) << c.name;
  }
}

TEST(PhasesAtPositionTest, ListsTheStacksThatDifferOnlyByPhase) {
  // Phases 1 to 3 at "Stack" 1 and 2, stored stack-major with phase 3 first.
  std::vector<dicom::DicomStack> stacks;
  for (const char* position : {"1", "2"}) {
    // This storage order puts phases 3, 1, 2 at indices 0, 1, 2 for position 1 and at 3, 4, 5 for
    // position 2, so a result sorted by phase differs from one in storage order.
    for (int phase : {3, 1, 2}) {
      dicom::DicomStack stack = testing::even_stack(2);
      stack.phase = phase;
      // The label is what separates the two positions; the stacks are otherwise alike except for
      // the phase.
      stack.dimension_labels = {{LocalizedText::localized("层叠", "Stack"), position}};
      stacks.push_back(std::move(stack));
    }
  }
  // Lands at index 6, without a phase number, so it has no phases to list.
  dicom::DicomStack unphased = testing::even_stack(2);
  stacks.push_back(std::move(unphased));
  const auto index = testing::made_index({std::move(stacks)});
  using Phases = std::vector<std::pair<std::int32_t, std::uint64_t>>;
  // Each pair is the phase and its stack index. Asking from index 2 finds phase 1 at 1, phase 2 at
  // 2 and phase 3 at 0, and leaves out the stacks of position 2.
  EXPECT_EQ(phases_at_position(*index, {0, 0, 2}), (Phases{{1, 1}, {2, 2}, {3, 0}}));
  EXPECT_EQ(phases_at_position(*index, {0, 0, 3}), (Phases{{1, 4}, {2, 5}, {3, 3}}));
  EXPECT_TRUE(phases_at_position(*index, {0, 0, 6}).empty());
}

}  // namespace
}  // namespace corvane::workstation
