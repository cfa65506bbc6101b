// Clickable buttons of the widget set: square icon buttons with a tooltip, toolbar buttons of three kinds
// with an optional icon and dropdown chevron, pill-shaped chips, and the top bar's theme and language
// buttons with the language menu.
#pragma once

#include <cstdint>
#include <string_view>

#include "theme/icons.h"
#include "theme/palette.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::theme {

enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2 };

// A 28 × 28 button showing `icon`, with `tooltip` (shown when disabled too).
ui::Response icon_button(ui::Region& region, const ThemePalette& palette, Icon icon, std::string_view tooltip,
                         bool selected);
// The same at 22 × 22.
ui::Response small_icon_button(ui::Region& region, const ThemePalette& palette, Icon icon,
                               std::string_view tooltip, bool selected);

// The width of a toolbar button whose label is `label_width` wide.
float toolbar_button_width(float label_width, bool has_icon, bool dropdown);
// A 28-point-high button: optional icon (Icon::None for none), label, optional dropdown chevron.
ui::Response toolbar_button(ui::Region& region, const ThemePalette& palette, Icon icon,
                            std::string_view label, ButtonKind kind, bool dropdown);

// A small pill-shaped choice, 24 points high.
ui::Response chip(ui::Region& region, const ThemePalette& palette, std::string_view label, bool selected);

// The theme button (flips `dark`; true in the frame it did) and the language button with its menu.
bool theme_and_language_buttons(ui::Region& region, bool& english, bool& dark, const ThemePalette& palette);
// The language menu's content: the two languages, each closing the menu when chosen.
void show_language_menu(ui::Region& region, const ThemePalette& palette, bool& english);
// The identity of the language menu opened by the language button of `region`.
ImGuiID language_menu_id(const ui::Region& region);

}  // namespace corvane::theme
