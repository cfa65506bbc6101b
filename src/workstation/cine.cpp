// The cine timer and buttons as functions of the time they are given, the step rule, and the phase list.
#include "workstation/cine.h"

#include <algorithm>
#include <chrono>

#include "dicom/scan_index.h"
#include "workstation/navigation.h"

namespace corvane::workstation {

PlaybackSettings default_playback_settings(Clock::time_point now) {
  PlaybackSettings settings;
  settings.last_step = now;
  return settings;
}

int press_cine_button(PlaybackSettings& settings, CineButton button, Clock::time_point now) {
  switch (button) {
    case CineButton::Previous:
      settings.playing = false;
      return -1;
    case CineButton::PlayPause:
      settings.playing = !settings.playing;
      // Restarts the interval, so playback waits one full interval after the press instead of
      // stepping at once on an old last_step.
      settings.last_step = now;
      return 0;
    case CineButton::Next:
      settings.playing = false;
      return 1;
  }
  return 0;
}

CineTick cine_timer_step(PlaybackSettings& settings, Clock::time_point now, std::uint64_t count,
                         bool may_step) {
  if (!settings.playing || count <= 1) {
    return {};
  }
  // Written as `>= 1` so that a NaN speed falls to 1 along with the values below it. At speed 10
  // the interval is 0.1 s.
  const float speed = settings.speed >= 1 ? std::min(settings.speed, 60.0f) : 1.0f;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / static_cast<double>(speed)));
  CineTick tick;
  if (may_step && now - settings.last_step >= interval) {
    tick.step = settings.reverse ? -1 : 1;
    // Set to now rather than advanced by one interval: at 10 steps per second, a call 350 ms after
    // the last step yields one step, and the next is due 100 ms later.
    settings.last_step = now;
  }
  tick.repaint_after = interval;
  return tick;
}

std::optional<std::uint64_t> apply_cine_step(PlaybackSettings& settings, std::uint64_t position,
                                             std::uint64_t count, int step) {
  // Looping is passed on only while playing. press_cine_button clears `playing` for Previous and
  // Next, so their steps pass false whatever the loop setting.
  const auto target = step_index(position, step, count, settings.playing && settings.loop_playback);
  if (!target) {
    settings.playing = false;
  }
  return target;
}

std::vector<std::pair<std::int32_t, std::uint64_t>> phases_at_position(const dicom::DicomScan& index,
                                                                       StackAddress stack) {
  std::vector<std::pair<std::int32_t, std::uint64_t>> phases;
  const dicom::DicomStack* current = find_stack(index, stack);
  if (!current || !current->phase) {
    return phases;
  }
  // These indices are not checked here; they rely on find_stack having found the stack above.
  const auto& stacks = index.studies[stack.study].series[stack.series].stacks;
  for (std::uint64_t k = 0; k < stacks.size(); ++k) {
    if (stacks[k].phase &&
        dicom::dimension_labels_equal(stacks[k].dimension_labels, current->dimension_labels)) {
      phases.emplace_back(*stacks[k].phase, k);
    }
  }
  // Pairs compare by phase first, then by stack index, so stacks with the same phase number keep a
  // fixed order.
  std::sort(phases.begin(), phases.end());
  return phases;
}

}  // namespace corvane::workstation
