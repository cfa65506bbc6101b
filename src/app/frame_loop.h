// The part of each frame that comes before the panels: the loader's events, the status and toast, a dropped
// file, and the keyboard shortcuts.
#pragma once

#include "app/frame_input.h"
#include "app/viewer_app.h"

namespace corvane::app {

// Drains the loader, refreshes the status text and toast at `now`, opens a dropped file and applies the
// shortcuts (only while the keyboard is free).
void begin_frame(ViewerApp& app, const FrameInput& input, Clock::time_point now);

// The shortcuts of one frame.
void apply_shortcuts(ViewerApp& app, const FrameInput& input);

}  // namespace corvane::app
