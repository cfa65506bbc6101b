// The workstation's keyboard shortcuts: key presses of a frame, as the shell records them, read into
// flags, and the flags applied to the workstation.
#pragma once

#include <cstdint>
#include <span>

#include "workstation/state.h"

namespace corvane::workstation {

enum class Key : std::uint8_t {
  V,
  D,
  E,
  F,
  PageDown,
  PageUp,
  ArrowDown,
  ArrowUp,
  Plus,
  Equals,
  Minus,
  Other
};

struct KeyModifiers {
  bool alt = false;
  // Ctrl.
  bool command = false;
  bool shift = false;
};

// One press event of the frame, auto-repeats included.
struct KeyPress {
  Key key = Key::Other;
  KeyModifiers modifiers;
};

struct WorkstationKeys {
  bool tool_locate = false;
  bool tool_length = false;
  bool tool_ellipse = false;
  bool next_slice = false;
  bool previous_slice = false;
  bool reset = false;
  bool zoom_in = false;
  bool zoom_out = false;
  bool operator==(const WorkstationKeys&) const = default;
};

// Tools, reset and zoom need neither Alt nor Ctrl; the slice keys act with any modifier.
WorkstationKeys read_workstation_keys(std::span<const KeyPress> presses);
// Applies one frame's keys: tools, reset, zoom in, zoom out, next slice, previous slice, in this order.
void handle_workstation_keys(Workstation& workstation, const WorkstationKeys& keys);

}  // namespace corvane::workstation
