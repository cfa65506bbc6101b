// The row of cine controls (previous, play or pause, next, and the playback settings popup) and the timer
// that turns the settings into a step each frame.
#pragma once

#include <cstdint>

#include "theme/palette.h"
#include "ui/region.h"
#include "workstation/cine.h"

namespace corvane::workstation {

// Draws the controls at the region's cursor and returns the step to apply now (-1, 0 or +1): the step of
// Previous or Next, or while playing the timer's step at `now`. `phases_available` offers "Play phases at
// this position"; `may_step` is false while the caller is not ready for another step.
int advance_cine(PlaybackSettings& settings, ui::Region& region, const theme::ThemePalette& palette,
                 bool english, std::uint64_t count, bool phases_available, bool may_step,
                 Clock::time_point now);

// The playback settings popup's content: direction, speed, loop and, when available, phase playback.
void show_playback_settings(ui::Region& region, PlaybackSettings& settings,
                            const theme::ThemePalette& palette, bool english, bool phases_available);

}  // namespace corvane::workstation
