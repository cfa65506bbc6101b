// One frame's input as the window shell recorded it, event by event: key presses and wheel events with
// their modifiers, the pinch zoom, the held modifiers, whether the keyboard is free for shortcuts, and the
// dropped files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::app {

// The keys the shortcuts read; Plus is the key or keypad key that types "+".
enum class Key : std::uint8_t {
  O,
  I,
  F,
  G,
  Escape,
  Num1,
  Num2,
  Num3,
  Num4,
  PageUp,
  PageDown,
  ArrowUp,
  ArrowDown,
  Plus,
  Equals,
  Minus,
};

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  // The platform's command key where it has one (none here).
  bool mac_cmd = false;
  // The shortcut modifier: Ctrl.
  bool command = false;
};

struct KeyPress {
  Key key;
  Modifiers modifiers;
};

enum class WheelUnit : std::uint8_t { Point, Line, Page };

struct WheelEvent {
  WheelUnit unit = WheelUnit::Line;
  float delta_x = 0;
  float delta_y = 0;
  Modifiers modifiers;
};

struct FrameInput {
  std::vector<KeyPress> key_presses;
  std::vector<WheelEvent> wheel_events;
  // The pinch or Ctrl-and-wheel zoom factor of the frame; 1 without one.
  float zoom = 1;
  // Held at the end of the frame.
  Modifiers modifiers;
  // No widget has keyboard focus and no popup is open.
  bool keyboard_free = true;
  // The files dropped on the window this frame, in the order they came; entries without a path are empty.
  std::vector<std::filesystem::path> dropped_files;
};

}  // namespace corvane::app
