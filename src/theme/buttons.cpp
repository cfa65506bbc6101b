// Buttons: their sizes, fills and content colours by kind and state, and the top bar's theme and language
// buttons.
#include "theme/buttons.h"

#include <algorithm>

#include "theme/rows.h"
#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/area.h"
#include "ui/context.h"

namespace corvane::theme {

namespace {

// Draws clickable buttons in immediate mode: each call allocates space, paints from the resulting
// response if visible, and returns that response for the caller to test. Icon buttons share one
// square routine, while labelled buttons take their width from a formula that must agree with the
// painting offsets. The theme and language pair edits the caller's flags directly, and its menu is
// tied to the language button through an identifier built from the same string.
constexpr float button_rounding = 6.0f;
constexpr float language_menu_width = 150.0f;

// An id of 0 lets the region choose the identifier; a caller passes its own when other code must
// be able to name the button.
ui::Response square_icon_button(ui::Region& region, const ThemePalette& p, Icon icon,
                                std::string_view tooltip, bool selected, float side, ImGuiID id = 0) {
  ui::Response r = id != 0 ? region.allocate({side, side}, ui::Sense::clicks(), id)
                           : region.allocate({side, side}, ui::Sense::clicks());
  if (r.visible) {
    const ui::Painter painter = region.painter();
    // Selection hides the hover and pressed fills, and pressed wins over hovered.
    if (selected) {
      painter.rect_filled(r.rect, button_rounding, p.selected_bg);
    } else if (r.enabled && (r.pressed || r.hovered)) {
      painter.rect_filled(r.rect, button_rounding, r.pressed ? p.pressed_bg : p.hover_bg);
    }
    ui::Color32 color = p.text_secondary;
    // Disabled comes first for the icon colour, so a disabled selected button keeps its selected
    // fill but shows a faded icon.
    if (!r.enabled) {
      color = ui::faded(p.text_muted, 0.55f);
    } else if (selected) {
      color = p.accent_text;
    } else if (r.hovered) {
      color = p.text;
    }
    paint_icon(painter, r.rect.center().x, r.rect.center().y, icon, color);
  }
  show_pointing_hand(r);
  r.on_hover_text(tooltip);
  return r;
}

ui::Response icon_button_with_id(ui::Region& region, const ThemePalette& p, Icon icon,
                                 std::string_view tooltip, ImGuiID id) {
  return square_icon_button(region, p, icon, tooltip, false, 28, id);
}

struct ToolbarLook {
  ui::Color32 fill;
  ui::Color32 content;
};

// Primary keeps white content in its enabled states and changes only the fill. Secondary and Ghost
// look alike when pressed or hovered and differ only at rest, where Ghost has no fill.
ToolbarLook toolbar_look(const ThemePalette& p, ButtonKind kind, const ui::Response& r) {
  if (!r.enabled) {
    return {ui::transparent, p.text_muted};
  }
  switch (kind) {
    case ButtonKind::Primary:
      if (r.pressed) {
        return {p.accent_text, ui::white};
      }
      return {r.hovered ? ui::faded(p.accent, 0.9f) : p.accent, ui::white};
    case ButtonKind::Secondary:
    case ButtonKind::Ghost:
      if (r.pressed) {
        return {p.pressed_bg, p.text};
      }
      if (r.hovered) {
        return {p.hover_bg, p.text};
      }
      return {kind == ButtonKind::Secondary ? p.surface : ui::transparent, p.text};
  }
  // Reached only when kind matches none of the cases, so that every path returns a value.
  return {ui::transparent, p.text};
}

}  // namespace

ui::Response icon_button(ui::Region& region, const ThemePalette& palette, Icon icon, std::string_view tooltip,
                         bool selected) {
  return square_icon_button(region, palette, icon, tooltip, selected, 28);
}

ui::Response small_icon_button(ui::Region& region, const ThemePalette& palette, Icon icon,
                               std::string_view tooltip, bool selected) {
  return square_icon_button(region, palette, icon, tooltip, selected, 22);
}

float toolbar_button_width(float label_width, bool has_icon, bool dropdown) {
  // The last 22 is 11 of padding on each side. A label 40 wide with icon and dropdown gives 22 +
  // 40 + 16 + 22 = 100. Change these numbers together with the offsets in toolbar_button.
  return (has_icon ? 22.0f : 0.0f) + label_width + (dropdown ? 16.0f : 0.0f) + 22.0f;
}

ui::Response toolbar_button(ui::Region& region, const ThemePalette& palette, Icon icon,
                            std::string_view label, ButtonKind kind, bool dropdown) {
  const ui::FontId font = ui::proportional(13);
  const bool has_icon = icon != Icon::None;
  const float width = toolbar_button_width(ui::text_width(region.ctx(), label, font), has_icon, dropdown);
  ui::Response r = region.allocate({width, 28}, ui::Sense::clicks());
  if (r.visible) {
    const ui::Painter painter = region.painter();
    const ToolbarLook look = toolbar_look(palette, kind, r);
    // A transparent look, as for a resting Ghost button, needs no fill drawn.
    if (look.fill.a != 0) {
      painter.rect_filled(r.rect, button_rounding, look.fill);
    }
    if (kind == ButtonKind::Secondary) {
      const ui::Color32 outline = r.enabled && r.hovered ? palette.border_strong : palette.border;
      // An inside stroke keeps the outline within the allocated rectangle, so it does not spill
      // onto neighbours.
      painter.rect_stroke(r.rect, button_rounding, {1.0f, outline}, ui::StrokeKind::Inside);
    }
    const float cy = r.rect.center().y;
    // In a button 100 wide with icon and dropdown, the icon is centred at 18, the label starts at
    // 33 and the chevron is centred at 86.
    float x = r.rect.min.x + 11;
    if (has_icon) {
      paint_icon(painter, x + 7, cy, icon, look.content);
      x += 22;
    }
    paint_text_in_rect(painter, r.rect, x, label, font, look.content);
    if (dropdown) {
      const ui::Color32 chevron = kind == ButtonKind::Primary ? look.content : palette.text_secondary;
      paint_icon(painter, r.rect.max.x - 14, cy, Icon::ChevronDown, chevron);
    }
  }
  show_pointing_hand(r);
  return r;
}

ui::Response chip(ui::Region& region, const ThemePalette& palette, std::string_view label, bool selected) {
  const ui::FontId font = ui::proportional(12);
  const float w = ui::text_width(region.ctx(), label, font);
  ui::Response r = region.allocate({w + 18, 24}, ui::Sense::clicks());
  if (r.visible) {
    const ui::Painter painter = region.painter();
    const ui::Color32 fill = selected    ? palette.selected_bg
                             : r.hovered ? palette.hover_bg
                                         : palette.control_bg;
    // A radius of 12 is half the height of 24, which makes the ends full half circles.
    painter.rect_filled(r.rect, 12, fill);
    paint_text_in_rect(painter, r.rect, std::nullopt, label, font,
                       selected ? palette.accent_text : palette.text_secondary);
  }
  show_pointing_hand(r);
  return r;
}

ImGuiID language_menu_id(const ui::Region& region) {
  // The string must stay the same as the one used for the language button, and the region must be
  // the same one, or the popup's identifier no longer belongs to that button.
  return attached_popup_id(region.make_id("language button"));
}

bool theme_and_language_buttons(ui::Region& region, bool& english, bool& dark, const ThemePalette& palette) {
  // The tooltip and icon name the mode a click leads to, so dark mode offers the sun. Both are
  // chosen before the flip below and change on the next call.
  const std::string_view theme_tip = dark ? (english ? "Switch to light mode" : "切换到日间模式")
                                          : (english ? "Switch to dark mode" : "切换到夜间模式");
  const ui::Response theme = icon_button_with_id(region, palette, dark ? Icon::Sun : Icon::Moon, theme_tip,
                                                 region.make_id("theme button"));
  const bool flipped = theme.clicked();
  if (flipped) {
    dark = !dark;
  }
  const ui::Response language =
      icon_button_with_id(region, palette, Icon::Language, english ? "Language / 语言" : "语言 / Language",
                          region.make_id("language button"));
  ui::popup_below(region, language, language_menu_id(region), {language_menu_width, false},
                  [&](ui::Region& menu) { show_language_menu(menu, palette, english); });
  // Reports only a theme change; a new language shows up solely in english.
  return flipped;
}

void show_language_menu(ui::Region& region, const ThemePalette& palette, bool& english) {
  region.reserve_width(language_menu_width);
  if (choice_row(region, palette, !english, "简体中文").clicked()) {
    english = false;
    region.ctx().close_popup();
  }
  if (choice_row(region, palette, english, "English (US)").clicked()) {
    english = true;
    region.ctx().close_popup();
  }
}

}  // namespace corvane::theme
