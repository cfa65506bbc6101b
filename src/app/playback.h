// Cine playback settings of the 2D view and the workstation, as the application holds them and resets them
// whenever a path is opened.
#pragma once

#include <chrono>

namespace corvane::app {

using Clock = std::chrono::steady_clock;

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

// The settings of a fresh start at `now`.
inline PlaybackSettings initial_playback(Clock::time_point now) {
  return PlaybackSettings{.last_step = now};
}

}  // namespace corvane::app
