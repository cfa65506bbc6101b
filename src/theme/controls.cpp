// Labelled rows, segmented controls and the zoom and grid bars: their geometry, colours by state, identities
// and results.
#include "theme/controls.h"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "theme/icons.h"
#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/context.h"
#include "ui/text.h"

namespace corvane::theme {

namespace {

// Lays controls out from computed rectangles and turns this frame's pointer responses into return
// values. Selection, zoom and grid visibility come in as arguments, and a click is reported rather
// than stored, so the caller must apply it for a later frame to show it. Segments are registered
// before they are painted, because fill and text colour depend on the hover result, and fills go
// before labels so that the text stays on top. `grid_control` paints no background, so on a bar
// shared with `zoom_control` it must be called second, or the bar's surface would cover it.
constexpr float segment_rounding = 6.0f;
constexpr float bar_rounding = 12.0f;
constexpr float bar_segment_rounding = 8.0f;
constexpr float percent_cell_width = 70.0f;

}  // namespace

void labelled_row(ui::Region& region, const ThemePalette& palette, std::string_view label, ui::Body control) {
  region.horizontal([&](ui::Region& row) {
    row.label(label, ui::proportional(12.5f), palette.text_secondary, false);
    row.right_to_left(control);
  });
}

std::vector<float> segment_widths(ui::Context& ctx, std::span<const SegmentItem> items, ui::FontId font) {
  std::vector<float> widths;
  widths.reserve(items.size());
  for (const SegmentItem& item : items) {
    widths.push_back(ui::text_width(ctx, item.label, font) + 16);
  }
  return widths;
}

// A click on the selected or a disabled segment gives no result. `selected` may lie past the last
// item: then no segment is highlighted and a click on a clickable one is reported.
std::optional<std::size_t> segmented_control(ui::Region& region, const ThemePalette& palette,
                                             std::span<const SegmentItem> items, std::size_t selected) {
  const ui::FontId font = ui::proportional(12.5f);
  const std::vector<float> widths = segment_widths(region.ctx(), items, font);
  // The 4 is a margin of 2 at either end. Labels 30 and 40 wide give segments of 46 and 56 and a
  // box 106 wide, with the segments running from 2 to 104.
  float total = 4;
  for (const float w : widths) {
    total += w;
  }
  const ui::Rect box = region.allocate_space({total, 26});
  const ui::Painter painter = region.painter();
  painter.rect_filled(box, 7, palette.control_bg);
  std::optional<std::size_t> result;
  float x = box.min.x + 2;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SegmentItem& item = items[i];
    const ui::Rect rect{{x, box.min.y + 2}, {x + widths[i], box.min.y + 24}};
    x += widths[i];
    // A segment that cannot be clicked still senses hovering, which its tooltip needs.
    const bool clickable = region.enabled() && !item.disabled_tooltip;
    // The index seeds the label's hash, so two segments with equal labels keep separate
    // identities. The length is passed because a string_view need not end in a zero.
    const ImGuiID id = ImHashStr(item.label.data(), item.label.size(), region.make_id("segment", i));
    const ui::Response r = region.interact(rect, id, clickable ? ui::Sense::clicks() : ui::Sense::hover());
    const ui::Color32 muted = ui::faded(palette.text_muted, 0.6f);
    ui::Color32 color = clickable ? palette.text_secondary : muted;
    // A disabled segment can still be the selected one: it keeps the selected fill but takes the
    // muted text colour.
    if (i == selected) {
      painter.rect_filled(rect, segment_rounding, palette.selected_bg);
      color = clickable ? palette.accent_text : muted;
    } else if (clickable && r.hovered) {
      painter.rect_filled(rect, segment_rounding, palette.hover_bg);
      color = palette.text;
    }
    paint_text_in_rect(painter, rect, std::nullopt, item.label, font, color);
    if (item.disabled_tooltip) {
      r.on_hover_text(*item.disabled_tooltip);
    }
    if (clickable) {
      show_pointing_hand(r);
      if (r.clicked() && i != selected) {
        result = i;
      }
    }
  }
  return result;
}

// The views point at string literals, so the result may outlive the call. The initialisers follow
// the field order of `ZoomTexts`.
ZoomTexts zoom_texts(bool english) {
  if (english) {
    return {"Fit", "Fit to window    F", "Actual size · native pixels", "Zoom out    −", "Zoom in    +"};
  }
  return {"适应", "适应窗口    F", "原始大小 · 按原图像素显示", "缩小    −", "放大    +"};
}

// The number of decimals is chosen before rounding, so a zoom of 0.9996 (99.96) is printed as
// "100.0%", while exactly 1 gives "100%".
std::string zoom_percent_text(double zoom) {
  const double p = zoom * 100;
  if (p >= 100) {
    return fmt::format("{:.0f}%", p);
  }
  if (p >= 10) {
    return fmt::format("{:.1f}%", p);
  }
  return fmt::format("{:.2f}%", p);
}

// The tolerance absorbs rounding in a computed zoom: 1.0005 counts as actual size, 1.002 does not.
bool zoom_is_actual_size(double zoom) {
  return std::fabs(zoom - 1) < 0.001;
}

std::uint8_t zoom_control(ui::Region& region, const ThemePalette& palette, ui::Rect bar, double zoom,
                          bool actual_size_enabled, bool compact, const ZoomTexts& texts) {
  // Senses the whole bar and drops the response, so that presses in the gaps belong to the bar and
  // not to what lies under it. The segments, which lie inside it, are registered afterwards.
  region.interact(bar, region.make_id("zoom bar"), ui::Sense::click_and_drag());
  const ui::Painter painter = region.painter();
  painter.shadow(bar, bar_rounding, {{0, 2}, 14, 0, palette.shadow});
  painter.rect_filled(bar, bar_rounding, palette.surface);
  painter.rect_stroke(bar, bar_rounding, {1.0f, card_outline(palette)}, ui::StrokeKind::Inside);

  const std::array<ZoomSegment, 4> segments{{{texts.fit_label, 46, zoom_fit, texts.fit_tooltip},
                                             {"1:1", 40, zoom_actual_size, texts.actual_size_tooltip},
                                             {"−", 34, zoom_out, texts.zoom_out_tooltip},
                                             {"+", 34, zoom_in, texts.zoom_in_tooltip}}};
  std::uint8_t result = no_zoom_segment;
  // From the left edge the full row takes 4 + 46 + 40 + 34 + 70 + 34 = 228 points and the compact
  // one 4 + 46 + 34 = 84; `bar` must be wide enough for that.
  float x = bar.min.x + 4;
  for (const ZoomSegment& s : segments) {
    // Skipping before `x` advances lets the zoom-in segment close up against the fit segment.
    if (compact && s.id != zoom_fit && s.id != zoom_in) {
      continue;
    }
    const ui::Rect rect{{x, bar.min.y + 4}, {x + s.width, bar.min.y + 36}};
    x += s.width;
    // The identity comes from the segment's id, not its position, so it stays the same when the
    // bar turns compact.
    const ui::Response r = region.interact(rect, region.make_id("zoom", s.id), ui::Sense::click_and_drag());
    r.on_hover_text(s.tooltip);
    // Disabling affects colours, cursor and result; the tooltip above is attached either way.
    const bool enabled = s.id != zoom_actual_size || actual_size_enabled;
    const bool active = s.id == zoom_actual_size && zoom_is_actual_size(zoom);
    if (enabled && (r.hovered || active)) {
      painter.rect_filled(rect, bar_segment_rounding, active ? palette.selected_bg : palette.hover_bg);
    }
    const ui::Color32 color = !enabled ? palette.text_muted
                              : active ? palette.accent_text
                                       : palette.text_secondary;
    // The width tells the two sign segments (34), drawn larger, from the two text segments (46 and
    // 40).
    paint_text_in_rect(painter, rect, std::nullopt, s.label, ui::proportional(s.width < 36 ? 16.0f : 13.0f),
                       color);
    if (enabled) {
      show_pointing_hand(r);
      if (r.clicked()) {
        result = s.id;
      }
    }
    // `x` has already moved past the zoom-out segment, so the percentage sits between the minus
    // and the plus. The cell is painted without being registered for interaction.
    if (s.id == zoom_out && !compact) {
      const ui::Rect cell{{x, rect.min.y}, {x + percent_cell_width, rect.max.y}};
      x += percent_cell_width;
      paint_text_in_rect(painter, cell, std::nullopt, zoom_percent_text(zoom), ui::monospace(12.5f),
                         palette.text);
    }
  }
  return result;
}

GridTexts grid_texts(bool english) {
  if (english) {
    return {"Reference grid    G", "Grid spacing"};
  }
  return {"参考网格    G", "网格间距"};
}

GridControl grid_control(ui::Region& region, const ThemePalette& palette, ui::Rect bar, bool compact,
                         bool shown, std::string_view preset_label, const GridTexts& texts) {
  GridControl out;
  const ui::Painter painter = region.painter();
  // Measured from the right edge. With `bar.max.x` at 500 the full part has `x0` = 388, the toggle
  // at 396 to 430 and the preset at 430 to 496; the compact part has `x0` = 454 and the toggle at
  // 462 to 496.
  const float x0 = bar.max.x - 4 - (compact ? 42.0f : 108.0f);
  painter.line({x0 + 4, bar.min.y + 12}, {x0 + 4, bar.max.y - 12}, {1.0f, palette.separator});

  const ui::Rect toggle{{x0 + 8, bar.min.y + 4}, {x0 + 42, bar.min.y + 36}};
  out.toggle = region.interact(toggle, region.make_id("grid toggle"), ui::Sense::click_and_drag());
  out.toggle.on_hover_text(texts.toggle_tooltip);
  const bool hot = out.toggle.hovered;
  if (shown || hot) {
    const ui::Color32 fill =
        shown ? (hot ? palette.selected_hover_bg : palette.selected_bg) : palette.hover_bg;
    painter.rect_filled(toggle, bar_segment_rounding, fill);
  }
  const ui::Color32 icon = shown ? palette.accent_text : hot ? palette.text : palette.text_secondary;
  paint_icon(painter, toggle.center().x, toggle.center().y, Icon::Grid, icon);
  show_pointing_hand(out.toggle);
  // Compact mode leaves `preset` empty and `preset_popup` at 0, so the caller must check before
  // using them.
  if (compact) {
    return out;
  }

  const ui::Rect preset{{toggle.max.x, toggle.min.y}, {toggle.max.x + 66, toggle.max.y}};
  const ui::Response r = region.interact(preset, region.make_id("grid preset"), ui::Sense::click_and_drag());
  r.on_hover_text(texts.preset_tooltip);
  out.preset_popup = attached_popup_id(r.id);
  // Keeps the segment lit while its popup is open, even when the pointer has left the segment.
  const bool open = region.ctx().is_popup_open(out.preset_popup);
  if (r.hovered || open) {
    painter.rect_filled(preset, bar_segment_rounding, palette.hover_bg);
  }
  show_pointing_hand(r);
  const ui::FontId font = ui::proportional(12.5f);
  const float w = ui::text_width(region.ctx(), preset_label, font);
  // Centres label and caret as one group, with 12 points reserved for the caret. A label 30 wide
  // around centre 463 starts at 442 and its caret is centred at 479.5. Rounding puts the text at a
  // whole coordinate.
  const float label_x = std::round(preset.center().x - (w + 12) / 2);
  paint_text_in_rect(painter, preset, label_x, preset_label, font,
                     r.hovered || open ? palette.text : palette.text_secondary);
  const float cx = label_x + w + 7.5f;
  const float cy = preset.center().y;
  // y grows downwards, so the middle point, 2 above the centre, makes the caret point up.
  const ImVec2 caret[3] = {{cx - 3.5f, cy + 1.5f}, {cx, cy - 2}, {cx + 3.5f, cy + 1.5f}};
  painter.polyline(caret, {icon_stroke_width, palette.text_secondary});
  out.preset = r;
  return out;
}

}  // namespace corvane::theme
