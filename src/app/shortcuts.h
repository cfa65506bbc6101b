// The keyboard shortcuts of the window and of the 2D view, and the frame's wheel summary, read from the
// recorded input of one frame.
#pragma once

#include <filesystem>
#include <optional>

#include "app/frame_input.h"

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
AppShortcuts read_app_shortcuts(const FrameInput& input);
ViewShortcuts read_view_shortcuts(const FrameInput& input);

inline constexpr float kWheelLinePoints = 35;

struct WheelInput {
  // The vertical deltas of the frame's wheel events, or the horizontal one with Shift when there is no
  // vertical; lines and pages count 35 points.
  float delta = 0;
  // Some event came in lines or pages, or moved 8 or more at once: a mouse wheel, not a touchpad.
  bool mouse_wheel = false;
  float zoom = 1;
  Modifiers modifiers;
};

WheelInput read_wheel_input(const FrameInput& input);

// The first dropped file that has a path.
std::optional<std::filesystem::path> dropped_path(const FrameInput& input);

}  // namespace corvane::app
