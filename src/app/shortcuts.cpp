// Shortcut flags from the frame's key presses: a key counts when any of its presses this frame passes the
// modifier rule, so several keys in one frame each take effect.
#include "app/shortcuts.h"

#include <cmath>

namespace corvane::app {

namespace {

using ui::Key;

// Shift is not tested, so a press with Shift held still passes. Zooming in relies on this where
// plus is typed as Shift and the equals key.
bool plain(const ui::Modifiers& modifiers) {
  return !modifiers.alt && !modifiers.command;
}

bool pressed_plain(const ui::FrameInput& input, Key key) {
  return input.pressed(key, plain);
}

// Translates between two separate enums, and none means the workstation has no use for the key. A
// key added to the workstation needs a case here too: the default drops its presses silently.
std::optional<workstation::Key> workstation_key(Key key) {
  switch (key) {
    case Key::V:
      return workstation::Key::V;
    case Key::D:
      return workstation::Key::D;
    case Key::E:
      return workstation::Key::E;
    case Key::F:
      return workstation::Key::F;
    case Key::PageDown:
      return workstation::Key::PageDown;
    case Key::PageUp:
      return workstation::Key::PageUp;
    case Key::ArrowDown:
      return workstation::Key::ArrowDown;
    case Key::ArrowUp:
      return workstation::Key::ArrowUp;
    case Key::Plus:
      return workstation::Key::Plus;
    case Key::Equals:
      return workstation::Key::Equals;
    case Key::Minus:
      return workstation::Key::Minus;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Only Ctrl is required for O, so Ctrl+Alt+O opens as well. `shift` is the frame's modifier state,
// not the one recorded with the O press.
AppShortcuts read_app_shortcuts(const ui::FrameInput& input) {
  return AppShortcuts{
      .open = input.pressed(Key::O, [](const ui::Modifiers& modifiers) { return modifiers.command; }),
      .shift = input.modifiers.shift,
      .info = pressed_plain(input, Key::I),
      .escape = input.pressed(Key::Escape),
      .key_1 = pressed_plain(input, Key::Num1),
      .key_2 = pressed_plain(input, Key::Num2),
      .key_3 = pressed_plain(input, Key::Num3),
      .key_4 = pressed_plain(input, Key::Num4),
  };
}

// The results are flags, not counts: Page Down and Arrow Down in one frame give a single `next`.
// Reading consumes nothing, so an F press sets `fit` here and also appears in
// workstation_key_presses.
ViewShortcuts read_view_shortcuts(const ui::FrameInput& input) {
  return ViewShortcuts{
      .fit = pressed_plain(input, Key::F),
      .next = input.pressed(Key::PageDown) || input.pressed(Key::ArrowDown),
      .previous = input.pressed(Key::PageUp) || input.pressed(Key::ArrowUp),
      .zoom_in = pressed_plain(input, Key::Plus) || pressed_plain(input, Key::Equals),
      .zoom_out = pressed_plain(input, Key::Minus),
      .grid = pressed_plain(input, Key::G),
  };
}

// Keeps the order and the repeats of the presses, unlike the flags above. The modifiers are filled
// by position (alt, command, shift), so a swap would still compile.
std::vector<workstation::KeyPress> workstation_key_presses(const ui::FrameInput& input) {
  std::vector<workstation::KeyPress> presses;
  for (const ui::KeyPress& press : input.key_presses) {
    if (const auto key = workstation_key(press.key)) {
      presses.push_back({*key, {press.modifiers.alt, press.modifiers.command, press.modifiers.shift}});
    }
  }
  return presses;
}

bool mouse_wheel_event(const ui::WheelEvent& event, float delta) {
  return event.unit != ui::WheelUnit::Point || std::fabs(delta) >= 8;
}

WheelInput read_wheel_input(const ui::FrameInput& input, float zoom) {
  WheelInput wheel{.zoom = zoom, .modifiers = input.modifiers};
  for (const ui::WheelEvent& event : input.wheel_events) {
    const float delta = event.scroll_amount();
    const bool stepped = event.unit != ui::WheelUnit::Point;
    if (mouse_wheel_event(event, delta)) {
      wheel.mouse_wheel = true;
    }
    wheel.delta += stepped ? delta * kWheelLinePoints : delta;
  }
  return wheel;
}

// Empty paths are skipped, and files after the first usable one are ignored.
std::optional<std::filesystem::path> dropped_path(const ui::FrameInput& input) {
  for (const auto& path : input.dropped_files) {
    if (!path.empty()) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::app
