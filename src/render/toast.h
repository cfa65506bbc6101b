// The toast: a transient notice over a view that fades in over 0.15 s, stays, and fades out over the last
// 0.5 s of its 4.2 s, rising 6 points as it appears and sinking as it goes.
#pragma once

#include <string_view>

#include "theme/palette.h"
#include "ui/color.h"
#include "ui/context.h"

namespace corvane::render {

inline constexpr float kToastLifetime = 4.2f;  // seconds

// True while a toast of this age (seconds since it was raised) is still shown, its last instant included.
bool toast_alive(float age);
// Its opacity, 0 … 1.
float toast_opacity(float age);
// How far below its anchor it sits at that opacity, in points.
float toast_drop(float opacity);

// Shows the toast with the middle of its bottom edge at the anchor, its content at most `max_width` wide
// (the message wraps there and the toast grows upwards), and asks for a frame 50 ms later while it fades.
// Clicks pass through it. Returns false, drawing nothing, once it has expired.
bool show_toast(ui::Context& ctx, const theme::ThemePalette& palette, float anchor_x, float anchor_y,
                float max_width, std::string_view message, float age, ui::Color32 icon_color);

}  // namespace corvane::render
