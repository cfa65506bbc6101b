// The input of one frame as it came, event by event: key presses and repeats with their modifiers, typed
// characters, wheel events with their units, pointer buttons, dropped paths and whether files hover over
// the window. The toolkit folds these per frame; the views that need single events read this record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvane::platform::gui {

// Keys by their position on a US layout; what they type on the user's layout arrives as `FrameInput::text`.
// clang-format off
enum class Key : std::uint8_t {
  Other,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Escape, Enter, Tab, Backspace, Delete, Space,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight, PageUp, PageDown, Home, End,
  Minus, Equals, KeypadAdd, KeypadSubtract,
};
// clang-format on

// Modifier keys held with an event.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool super = false;
  bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
  Key key = Key::Other;
  Modifiers modifiers;
  bool repeat = false;  // sent by the system while the key stays down
  bool operator==(const KeyEvent&) const = default;
};

// Lines: one per notch of a mouse wheel. Points: fine scrolling of a touchpad. Pages: a page per step.
enum class ScrollUnit : std::uint8_t { Points, Lines, Pages };

// Positive y scrolls up (wheel turned away from the user), positive x scrolls right.
struct ScrollEvent {
  float x = 0;
  float y = 0;
  ScrollUnit unit = ScrollUnit::Lines;
  Modifiers modifiers;
  bool operator==(const ScrollEvent&) const = default;
};

// Button 0 primary, 1 secondary, 2 middle; position in points from the window's top-left corner.
struct PointerButtonEvent {
  int button = 0;
  bool pressed = false;
  float x = 0;
  float y = 0;
  Modifiers modifiers;
  bool operator==(const PointerButtonEvent&) const = default;
};

struct FrameInput {
  std::vector<KeyEvent> keys;
  std::vector<char32_t> text;
  std::vector<ScrollEvent> scrolls;
  std::vector<PointerButtonEvent> buttons;
  std::vector<std::filesystem::path> dropped;
  // Files are being dragged over the window and would be dropped on release.
  bool files_hovering = false;
};

}  // namespace corvane::platform::gui
