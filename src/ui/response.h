// What an allocated area reports about the pointer in this frame: hover, press, clicks by button (never
// after a drag past the threshold), double clicks, drags with their button and delta, and the press
// position; plus `changed`, which the widget sets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/geometry.h"

namespace corvane::ui {

class Context;

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

// What an area senses.
struct Sense {
  bool click = false;
  bool drag = false;

  static constexpr Sense hover() { return {}; }
  static constexpr Sense clicks() { return {true, false}; }
  static constexpr Sense drags() { return {false, true}; }
  static constexpr Sense click_and_drag() { return {true, true}; }
  bool interactive() const { return click || drag; }
};

struct Response {
  Context* ctx = nullptr;
  ImGuiID id = 0;
  Rect rect;
  Sense sense;
  bool enabled = true;
  // Not clipped away: some of the area is visible.
  bool visible = true;
  bool hovered = false;
  // The pointer is over the area while its region is disabled (tooltips of disabled widgets use it).
  bool hovered_disabled = false;
  // A pointer button went down on the area and is still held.
  bool pressed = false;
  std::array<bool, 3> clicked_by{};
  bool double_clicked = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  std::optional<PointerButton> drag_button;
  ImVec2 drag_delta{0, 0};
  // Where the button went down, while pressed or dragged.
  std::optional<ImVec2> press_origin;
  // The pointer during an interaction (press, click or drag) of this frame.
  std::optional<ImVec2> interact_pointer_pos;
  bool changed = false;

  bool clicked() const { return clicked_by[0]; }
  bool secondary_clicked() const { return clicked_by[1]; }
  bool middle_clicked() const { return clicked_by[2]; }
  bool dragged_by(PointerButton b) const { return dragged && drag_button == b; }
  void mark_changed() { changed = true; }

  // Shows `text` as a tooltip once the pointer has rested on the area for the theme's delay; disabled
  // areas show it too.
  const Response& on_hover_text(std::string_view text) const;
};

}  // namespace corvane::ui
