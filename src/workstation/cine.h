// Cine playback: the settings, the timer as a function of the time it is given, the rule that applies a
// step, and the phases of a series at one position.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "dicom/scan.h"
#include "workstation/state.h"

namespace corvane::workstation {

struct PlaybackSettings {
  // The last automatic step, or the last press of Play.
  Clock::time_point last_step;
  // Steps per second, 1 to 60.
  float speed = 12;
  bool playing = false;
  bool reverse = false;
  bool loop_playback = true;
  bool phase_playback = false;
};
PlaybackSettings default_playback_settings(Clock::time_point now);

enum class CineButton : std::uint8_t { Previous, PlayPause, Next };
// A press of a cine button: the step it asks for now (-1, 0 or +1).
int press_cine_button(PlaybackSettings& settings, CineButton button, Clock::time_point now);

struct CineTick {
  int step = 0;
  // When playing, the next frame should be drawn this much later.
  std::optional<Clock::duration> repaint_after;
};
// The timer's step at `now`: at most one per call, once a whole interval has passed and the caller is
// ready; missed steps are not caught up.
CineTick cine_timer_step(PlaybackSettings& settings, Clock::time_point now, std::uint64_t count,
                         bool may_step);

// The position after a step from `position` of `count`; none when it does not move (playback then stops).
std::optional<std::uint64_t> apply_cine_step(PlaybackSettings& settings, std::uint64_t position,
                                             std::uint64_t count, int step);

// (phase number, stack index) of the stacks of the stack's series that differ from it only by their phase,
// ascending; empty when the stack has no phase.
std::vector<std::pair<std::int32_t, std::uint64_t>> phases_at_position(const dicom::DicomScan& index,
                                                                       StackAddress stack);

}  // namespace corvane::workstation
