// The draggable number of the windowing fields: a cell whose value changes by a step per point dragged
// sideways, shown with a few decimals, that a click turns into a text field; the step the windowing fields
// use, and their two rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "theme/palette.h"
#include "ui/function_ref.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::theme {

// "12.5", "3", "-0.13": the value with at most `decimals` decimals, no trailing zeros, never "-0".
std::string drag_value_text(float value, int decimals);

// The number a text field holds ("40", "-12.5", "+3", "1e3"); none for an empty, partial or non-finite one.
std::optional<float> parse_field_number(std::string_view text);

// A number changed by dragging sideways, `step` per point, held within lo … hi; fills its region. A click
// without a drag edits it as text: its keys then never reach the shortcuts; Enter or a press elsewhere
// applies the typed number (within lo … hi), Escape leaves the value as it was.
ui::Response drag_value(ui::Region& cell, const ThemePalette& palette, float& value, float step, float lo,
                        float hi, int decimals);

// The drag step of the window level and width fields: 0.5 % of the width within 0.05 … 1000.
float window_drag_step(float width);

// The "窗位" / "Window level" and "窗宽" / "Window width" rows of a windowing section, each control in a
// fixed cell.
void window_rows(ui::Region& region, const ThemePalette& palette, bool english,
                 ui::FunctionRef<ui::Response(ui::Region&)> level,
                 ui::FunctionRef<ui::Response(ui::Region&)> width);

}  // namespace corvane::theme
