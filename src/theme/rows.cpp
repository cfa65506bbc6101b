// Rows: their fills and text colours by state, the switch with its sliding knob, and the passive pieces.
#include "theme/rows.h"

#include <algorithm>

#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/context.h"

namespace corvane::theme {

namespace {

// Draws list rows and passive pieces in immediate mode: a call reserves space in the region,
// paints from the palette and, for the clickable rows, hands back the response. Those rows share
// one path: allocate, paint if visible, then pass the response to show_pointing_hand(). Fills go
// down before text, because later shapes cover earlier ones. No state is kept here between frames:
// the toggled value belongs to the caller, and the switch animation is looked up in the context by
// the row's id.
constexpr float row_rounding = 6.0f;
// The switch knob when off in the dark theme.
constexpr ui::Color32 dark_off_knob = ui::Color32::rgb(0xCBD5E1);

}  // namespace

ui::Response menu_row(ui::Region& region, const ThemePalette& palette, Icon icon, std::string_view label,
                      std::string_view shortcut) {
  ui::Response r = region.allocate({region.available_width(), 30}, ui::Sense::clicks());
  if (r.visible) {
    const ui::Painter painter = region.painter();
    const bool hot = r.enabled && r.hovered;
    if (hot) {
      painter.rect_filled(r.rect, row_rounding, palette.hover_bg);
    }
    const float cy = r.rect.center().y;
    // A running left edge: the label starts 10 points in without an icon, or 34 points in (10 +
    // 24) with one.
    float x = r.rect.min.x + 10;
    if (icon != Icon::None) {
      const ui::Color32 color = !r.enabled ? palette.text_muted : hot ? palette.text : palette.text_secondary;
      paint_icon(painter, x + 7, cy, icon, color);
      x += 24;
    }
    // Width kept free for the shortcut, its text plus a 16-point gap. The shortcut is laid out
    // before the label because the label's room depends on it.
    float reserve = 0;
    if (!shortcut.empty()) {
      const ui::FontId font = ui::proportional(11.5f);
      const ui::TextLayout keys = ui::layout_text(region.ctx(), shortcut, font, palette.text_muted);
      const float top = text_top_for_center(painter, r.rect.min.y, r.rect.max.y, font, keys);
      painter.text({r.rect.max.x - 10 - keys.width(), top}, keys);
      reserve = keys.width() + 16;
    }
    const ui::FontId font = ui::proportional(13);
    // In a 200-point row with an icon and a 40-point shortcut this leaves 200 - 10 - 56 - 34 = 100
    // points. In a very narrow row it can turn negative, and the label then shrinks to a lone "…".
    const float room = r.rect.max.x - 10 - reserve - x;
    paint_text_in_rect(painter, r.rect, x, fit_text_middle(painter, label, font, room), font,
                       r.enabled ? palette.text : palette.text_muted);
  }
  show_pointing_hand(r);
  return r;
}

ui::Response choice_row(ui::Region& region, const ThemePalette& palette, bool selected,
                        std::string_view label) {
  ui::Response r = region.allocate({std::max(region.available_width(), 40.0f), 28}, ui::Sense::clicks());
  if (r.visible) {
    const ui::Painter painter = region.painter();
    ui::Color32 fill = ui::transparent;
    // Selection outranks the press, so a selected row has no pressed look; the press outranks
    // hovering, which usually accompanies it.
    if (selected) {
      fill = r.hovered ? palette.selected_hover_bg : palette.selected_bg;
    } else if (r.pressed) {
      fill = palette.pressed_bg;
    } else if (r.hovered) {
      fill = palette.hover_bg;
    }
    // Transparent stands for "no fill", so an idle, unselected row paints no background.
    if (fill.a != 0) {
      painter.rect_filled(r.rect, row_rounding, fill);
    }
    const ui::Color32 color = selected    ? palette.accent_text
                              : r.hovered ? palette.text
                                          : palette.text_secondary;
    const ui::FontId font = ui::proportional(13);
    paint_text_in_rect(painter, r.rect, r.rect.min.x + 10,
                       fit_text_middle(painter, label, font, r.rect.width() - 20), font, color);
  }
  show_pointing_hand(r);
  return r;
}

ui::Response toggle_row(ui::Region& region, const ThemePalette& palette, bool& value,
                        std::string_view label) {
  ui::Response r = region.allocate({std::max(region.available_width(), 60.0f), 28}, ui::Sense::clicks());
  // The flip comes before painting, so the label and track already show the new value in the frame
  // of the click.
  if (r.clicked()) {
    value = !value;
    r.mark_changed();
  }
  if (r.visible) {
    const ui::Painter painter = region.painter();
    if (r.hovered) {
      painter.rect_filled(r.rect, row_rounding, palette.hover_bg);
    }
    paint_text_in_rect(painter, r.rect, r.rect.min.x + 4, label, ui::proportional(13),
                       value ? palette.text : palette.text_secondary);
    const float cy = r.rect.center().y;
    // The track is 32 × 18 and ends 4 points before the row's right edge; the rounding of 9 is
    // half its height and gives round ends.
    const ui::Rect track{{r.rect.max.x - 36, cy - 9}, {r.rect.max.x - 4, cy + 9}};
    painter.rect_filled(track, 9, value ? palette.accent : palette.border);
    // Only the knob's position follows the animation; the track and knob colours switch at once
    // with `value`.
    const float t = region.ctx().animate_bool(r.id, value);
    // Mixes the centres of the two round ends: on a track from 100 to 132 the knob travels from
    // 109 (t = 0) to 123 (t = 1).
    const float knob_x = (1 - t) * (track.min.x + 9) + t * (track.max.x - 9);
    painter.circle_filled({knob_x, cy}, 6.5f, !value && palette.dark ? dark_off_knob : ui::white);
  }
  show_pointing_hand(r);
  return r;
}

void section_header(ui::Region& region, const ThemePalette& palette, std::string_view caption) {
  region.add_space(10);
  region.label(caption, ui::proportional(12), palette.text_muted);
  region.add_space(2);
}

void separator_line(ui::Region& region, const ThemePalette& palette) {
  region.add_space(8);
  // The lower bound of 1 keeps the line from getting a zero or negative width in a full region.
  const ui::Rect line = region.allocate_space({std::max(region.available_width(), 1.0f), 1});
  region.painter().rect_filled(line, 0, palette.separator);
  region.add_space(2);
}

void property_field(ui::Region& region, const ThemePalette& palette, std::string_view key,
                    std::string_view value) {
  region.vertical([&](ui::Region& field) {
    // The tighter gap is set on the nested region, which holds just this key and value.
    field.set_item_spacing_y(2);
    field.label(key, ui::proportional(12), palette.text_muted);
    field.label(value, ui::proportional(12.5f), palette.text_secondary);
  });
}

}  // namespace corvane::theme
