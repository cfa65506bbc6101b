// What every widget of the set does alike: the pointing-hand cursor over an enabled, hovered widget, and
// the identity of a popup attached to a widget.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/context.h"
#include "ui/response.h"

namespace corvane::theme {

inline void show_pointing_hand(const ui::Response& r) {
  if (r.hovered && r.enabled && r.ctx != nullptr) {
    r.ctx->set_cursor(ui::CursorIcon::PointingHand);
  }
}

// The popup that the widget of `widget_id` opens and closes.
inline ImGuiID attached_popup_id(ImGuiID widget_id) {
  return ImHashStr("popup", 0, widget_id);
}

}  // namespace corvane::theme
