// Full-width rows and passive pieces of the widget set: menu rows with an icon and a shortcut, choice rows
// of popup lists, toggle rows with an animated switch, section headers, separator lines and the two-line
// key/value fields of the properties panel.
#pragma once

#include <string_view>

#include "theme/icons.h"
#include "theme/palette.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::theme {

// A 30-point menu row: optional icon (Icon::None for none), label shortened in the middle, shortcut text
// at the right (may be empty).
ui::Response menu_row(ui::Region& region, const ThemePalette& palette, Icon icon, std::string_view label,
                      std::string_view shortcut);
// A 28-point row of a popup or choice list, at least 40 points wide.
ui::Response choice_row(ui::Region& region, const ThemePalette& palette, bool selected,
                        std::string_view label);
// A 28-point row with a label and an on/off switch; a click flips `value` and marks the response changed.
ui::Response toggle_row(ui::Region& region, const ThemePalette& palette, bool& value, std::string_view label);

// A small grey heading above a group of controls.
void section_header(ui::Region& region, const ThemePalette& palette, std::string_view caption);
// A horizontal 1-point line between groups.
void separator_line(ui::Region& region, const ThemePalette& palette);
// A key above its value.
void property_field(ui::Region& region, const ThemePalette& palette, std::string_view key,
                    std::string_view value);

}  // namespace corvane::theme
