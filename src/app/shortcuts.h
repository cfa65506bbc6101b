// The keyboard shortcuts of the window and of the 2D view, and the frame's wheel summary, read from the
// recorded input of one frame.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "ui/frame_input.h"
#include "workstation/keys.h"

namespace corvane::app {

struct AppShortcuts {
  // Ctrl+O: the open dialog; with Shift for a folder.
  bool open = false;
  bool shift = false;
  bool info = false;
  bool escape = false;
  bool key_1 = false;
  bool key_2 = false;
  bool key_3 = false;
  bool key_4 = false;
  bool operator==(const AppShortcuts&) const = default;
};

struct ViewShortcuts {
  bool fit = false;
  bool next = false;
  bool previous = false;
  bool zoom_in = false;
  bool zoom_out = false;
  bool grid = false;
  bool operator==(const ViewShortcuts&) const = default;
};

// Letters, digits and zoom keys act only without Alt and Ctrl; Escape and the page and arrow keys with any.
AppShortcuts read_app_shortcuts(const ui::FrameInput& input);
ViewShortcuts read_view_shortcuts(const ui::FrameInput& input);
// The frame's presses as the workstation's keys read them.
std::vector<workstation::KeyPress> workstation_key_presses(const ui::FrameInput& input);

inline constexpr float kWheelLinePoints = 35;

struct WheelInput {
  // The vertical deltas of the frame's wheel events, or the horizontal one with Shift when there is no
  // vertical; lines and pages count 35 points.
  float delta = 0;
  // Some event came in lines or pages, or moved 8 or more at once: a mouse wheel, not a touchpad.
  bool mouse_wheel = false;
  // The toolkit's zoom factor of the frame; 1 without one.
  float zoom = 1;
  ui::Modifiers modifiers;
};

WheelInput read_wheel_input(const ui::FrameInput& input, float zoom);

// A wheel event that comes from a mouse wheel rather than a touchpad: in lines or pages, or moving its
// scroll amount `delta` by 8 points or more at once.
bool mouse_wheel_event(const ui::WheelEvent& event, float delta);

// The first dropped file that has a path.
std::optional<std::filesystem::path> dropped_path(const ui::FrameInput& input);

}  // namespace corvane::app
