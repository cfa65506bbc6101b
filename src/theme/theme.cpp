// The theme's style: every override of the toolkit's default look, from the palette of the theme.
#include "theme/theme.h"

#include "theme/palette.h"

namespace corvane::theme {

using ui::Color32;
using ui::Margins;
using ui::Shadow;
using ui::Stroke;
using ui::WidgetVisuals;

// Turns a palette into a toolkit style and installs it. theme_style() starts from the toolkit's
// default style for the same theme and overwrites chosen fields, so a field not assigned here
// keeps its default. apply_theme() sets the preference and the system theme, then stores a freshly
// built style, rather than editing the one in use, so repeated calls do not pile up changes.
ui::Style theme_style(bool dark) {
  const ThemePalette& p = palette(dark);
  ui::Style s = ui::default_style(dark);

  s.override_text_color = true;
  // heading_label() reads this field directly, so headings follow the palette as well.
  s.text_color = p.text;
  constexpr float rounding = 6.0f;
  // The values are positional and must keep the order of WidgetVisuals. The five states share the
  // rounding and differ in their colours and strokes.
  s.noninteractive = {ui::transparent,          ui::transparent, {1.0f, p.separator},
                      {1.0f, p.text_secondary}, rounding,        0};
  s.inactive = {p.control_bg, p.control_bg, {1.0f, ui::transparent}, {1.2f, p.text}, rounding, 0};
  s.hovered = {p.hover_bg, p.hover_bg, {1.0f, p.separator}, {1.2f, p.text}, rounding, 0};
  s.active = {p.pressed_bg, p.pressed_bg, {1.0f, p.accent_border}, {1.2f, p.text}, rounding, 0};
  s.open = {p.selected_bg, p.selected_bg, {1.0f, ui::transparent}, {1.2f, p.accent_text}, rounding, 0};

  s.selection_fill = p.selected_bg;
  s.selection_stroke = {1.0f, p.accent};
  s.text_cursor_width = 1.5f;
  s.text_cursor_color = p.accent_text;
  s.hyperlink_color = p.accent_text;
  s.faint_bg_color = p.control_bg;
  s.extreme_bg_color = p.control_bg;
  s.code_bg_color = p.control_bg;
  s.warn_fg_color = p.warning;
  s.error_fg_color = p.error;

  s.window_rounding = 12.0f;
  s.window_fill = p.surface;
  s.window_stroke = {1.0f, card_outline(p)};
  s.window_shadow = Shadow{{0, 8}, 28, 0, p.shadow};
  s.menu_rounding = 8.0f;
  s.panel_fill = p.toolbar;
  s.popup_shadow = Shadow{{0, 2}, 14, 0, p.shadow};

  s.button_frame = true;
  s.collapsing_header_frame = false;
  s.striped = false;
  s.slider_trailing_fill = true;
  s.circle_handles = true;

  // This list is positional too: inserting an entry shifts the fonts after it, and the labels that
  // look up Body or Heading through the style change with them.
  s.text_styles = {ui::proportional(15), ui::proportional(13), ui::proportional(13), ui::proportional(11),
                   ui::monospace(12.5f)};

  s.item_spacing = {8, 6};
  s.button_padding = {10, 5};
  s.interact_size = {32, 28};
  s.indent = 14.0f;
  s.menu_margin = Margins::same(6);
  s.combo_height = 240.0f;

  s.scroll_floating = true;
  s.scroll_bar_width = 10.0f;
  s.scroll_bar_thin_width = 2.0f;
  s.scroll_handle_min_length = 12.0f;
  s.scroll_bar_inner_margin = 4.0f;
  s.scroll_bar_outer_margin = 0.0f;
  // Both opacity lists begin with 0, so in that first state neither the bar's background nor its
  // handle shows.
  s.scroll_bg_opacity = {0.0f, 0.4f, 0.7f};
  s.scroll_handle_opacity = {0.0f, 0.6f, 1.0f};

  s.tooltip_delay = 0.35f;
  return s;
}

void apply_theme(ui::Context& ctx, bool dark) {
  ctx.set_theme_preference(dark ? ui::ThemePreference::Dark : ui::ThemePreference::Light);
  ctx.send_system_theme(dark);
  // The flag is passed twice, to choose the theme being set and to build its style; the two must
  // agree, or one theme would get the other's colours.
  ctx.set_style(dark, theme_style(dark));
}

}  // namespace corvane::theme
