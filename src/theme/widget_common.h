// What every widget of the set does alike: the pointing-hand cursor over an enabled, hovered widget, and
// the identity of a popup attached to a widget.
#pragma once

#include <imgui.h>

#include "ui/area.h"
#include "ui/context.h"
#include "ui/response.h"

namespace corvane::theme {

inline void show_pointing_hand(const ui::Response& r) {
  if (r.hovered && r.enabled && r.ctx != nullptr) {
    r.ctx->set_cursor(ui::CursorIcon::PointingHand);
  }
}

using ui::attached_popup_id;

}  // namespace corvane::theme
