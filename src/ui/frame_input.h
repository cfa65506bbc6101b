// The input of one frame as the interface reads it: every key press and wheel event of the frame in order,
// with modifiers and units, the typed text, the zoom factor, dropped and hovering files, pixels per point and
// the clock. The window shell fills it from its per-event recording; the toolkit layer and the panels only
// read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

namespace corvane::ui {

enum class Key : std::uint8_t {
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Plus,
  Equals,
  Minus,
  Escape,
  Enter,
  Tab,
  Space,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
};

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  // The platform's command key (none here) and the command modifier (Ctrl here).
  bool mac_cmd = false;
  bool command = false;
  bool operator==(const Modifiers&) const = default;
};

// One press of a key; a key held down repeats, and every repeat is a press of its own.
struct KeyPress {
  Key key = Key::Escape;
  Modifiers modifiers;
  bool repeat = false;
  // How many bytes of the frame's typed text came before this press.
  std::size_t text_before = 0;
};

enum class WheelUnit : std::uint8_t { Point, Line, Page };

// One scroll event as the platform reported it: positive y is the wheel turned up (away from the user).
struct WheelEvent {
  WheelUnit unit = WheelUnit::Line;
  ImVec2 delta{0, 0};
  Modifiers modifiers;

  // The vertical amount; with Shift held, the horizontal one when the platform turned the wheel sideways.
  float scroll_amount() const { return delta.y == 0 && modifiers.shift ? delta.x : delta.y; }
};

struct FrameInput {
  std::vector<KeyPress> key_presses;
  // The characters typed in this frame, in order, as UTF-8 (a text field reads them).
  std::string text;
  std::vector<WheelEvent> wheel_events;
  // The modifiers held when the frame began.
  Modifiers modifiers;
  // The pointer in points, when it is over the window.
  std::optional<ImVec2> pointer;
  std::vector<std::filesystem::path> dropped_files;
  std::vector<std::filesystem::path> hovered_files;
  float pixels_per_point = 1.0f;
  // The input clock in seconds and the time the previous frame took.
  double time = 0.0;
  float frame_time = 1.0f / 60.0f;

  // True when `key` was pressed in this frame (repeats included) with modifiers satisfying `accept`.
  template <typename Accept>
  bool pressed(Key key, Accept accept) const {
    for (const KeyPress& press : key_presses) {
      if (press.key == key && accept(press.modifiers)) {
        return true;
      }
    }
    return false;
  }
  bool pressed(Key key) const {
    return pressed(key, [](const Modifiers&) { return true; });
  }
};

}  // namespace corvane::ui
