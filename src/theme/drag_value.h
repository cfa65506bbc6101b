// The draggable number of the windowing fields: a cell whose value changes by a step per point dragged
// sideways, shown with a few decimals, and the step the windowing fields use.
#pragma once

#include <string>

#include "theme/palette.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::theme {

// "12.5", "3", "-0.13": the value with at most `decimals` decimals, no trailing zeros, never "-0".
std::string drag_value_text(float value, int decimals);

// A number changed by dragging sideways, `step` per point, held within lo … hi; fills its region.
ui::Response drag_value(ui::Region& cell, const ThemePalette& palette, float& value, float step, float lo,
                        float hi, int decimals);

// The drag step of the window level and width fields: 0.5 % of the width within 0.05 … 1000.
float window_drag_step(float width);

}  // namespace corvane::theme
