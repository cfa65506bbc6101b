// The part of each frame that comes before the panels: the loader's events, the status and toast, a dropped
// file, and the keyboard shortcuts.
#pragma once

#include "app/viewer_app.h"
#include "ui/frame_input.h"

namespace corvane::app {

// Drains the loader, refreshes the status text and toast at `now`, opens a dropped file and applies the
// shortcuts while the keyboard is free (no widget has keyboard focus and no popup is open).
void begin_frame(ViewerApp& app, const ui::FrameInput& input, bool keyboard_free, Clock::time_point now);

// The shortcuts of one frame.
void apply_shortcuts(ViewerApp& app, const ui::FrameInput& input, bool keyboard_free);

}  // namespace corvane::app
