// Shortcut flags from the frame's key presses: a key counts when any of its presses this frame passes the
// modifier rule, so several keys in one frame each take effect.
#include "app/shortcuts.h"

#include <algorithm>
#include <cmath>

namespace corvane::app {

namespace {

bool plain(const Modifiers& modifiers) {
  return !modifiers.alt && !modifiers.command;
}

bool pressed(const FrameInput& input, Key key, bool (*accepts)(const Modifiers&)) {
  return std::any_of(input.key_presses.begin(), input.key_presses.end(),
                     [&](const KeyPress& press) { return press.key == key && accepts(press.modifiers); });
}

bool pressed_plain(const FrameInput& input, Key key) {
  return pressed(input, key, plain);
}

bool pressed_any(const FrameInput& input, Key key) {
  return pressed(input, key, [](const Modifiers&) { return true; });
}

}  // namespace

AppShortcuts read_app_shortcuts(const FrameInput& input) {
  return AppShortcuts{
      .open = pressed(input, Key::O, [](const Modifiers& modifiers) { return modifiers.command; }),
      .shift = input.modifiers.shift,
      .info = pressed_plain(input, Key::I),
      .escape = pressed_any(input, Key::Escape),
      .key_1 = pressed_plain(input, Key::Num1),
      .key_2 = pressed_plain(input, Key::Num2),
      .key_3 = pressed_plain(input, Key::Num3),
      .key_4 = pressed_plain(input, Key::Num4),
  };
}

ViewShortcuts read_view_shortcuts(const FrameInput& input) {
  return ViewShortcuts{
      .fit = pressed_plain(input, Key::F),
      .next = pressed_any(input, Key::PageDown) || pressed_any(input, Key::ArrowDown),
      .previous = pressed_any(input, Key::PageUp) || pressed_any(input, Key::ArrowUp),
      .zoom_in = pressed_plain(input, Key::Plus) || pressed_plain(input, Key::Equals),
      .zoom_out = pressed_plain(input, Key::Minus),
      .grid = pressed_plain(input, Key::G),
  };
}

WheelInput read_wheel_input(const FrameInput& input) {
  WheelInput wheel{.zoom = input.zoom, .modifiers = input.modifiers};
  for (const WheelEvent& event : input.wheel_events) {
    float delta = event.delta_y;
    if (delta == 0 && event.modifiers.shift) {
      delta = event.delta_x;
    }
    const bool stepped = event.unit != WheelUnit::Point;
    if (stepped || std::fabs(delta) >= 8) {
      wheel.mouse_wheel = true;
    }
    wheel.delta += stepped ? delta * kWheelLinePoints : delta;
  }
  return wheel;
}

std::optional<std::filesystem::path> dropped_path(const FrameInput& input) {
  for (const auto& path : input.dropped_files) {
    if (!path.empty()) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::app
