// Slider bars and rows: the knob placed by the clamped fraction, new values from the pointer snapped to the
// step (halves away from zero), one step per frame of smoothed wheel scroll, and the value formats.
#include "theme/sliders.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/context.h"

namespace corvane::theme {

namespace {

// A value within lo … hi; a range with hi < lo gives lo.
float within(float v, float lo, float hi) {
  // The order of the two calls decides the inverted case, for which std::clamp would be undefined:
  // v = 5, lo = 3, hi = 1 gives 1, then 3. A NaN passes through, since each comparison is false
  // and the first argument is returned.
  return std::max(std::min(v, hi), lo);
}

float clamp_fraction(float t) {
  // std::clamp would return a NaN as it is, and the knob would get NaN coordinates; 0 puts it at
  // the left end.
  return std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

// `fraction` is only drawn, while the pointer's position goes back to the caller to apply. The
// knob therefore shows the value from before the call and catches up at the next one.
SliderBar slider_bar(ui::Region& region, const ThemePalette& palette, float width, float fraction) {
  SliderBar out{region.allocate({width, 20}, ui::Sense::click_and_drag()), std::nullopt};
  const ui::Response& r = out.response;
  const float cy = r.rect.center().y;
  // The inset of 6 equals the largest knob radius, so the knob stays inside the bar at both ends.
  const float left = r.rect.min.x + 6;
  const float right = r.rect.max.x - 6;
  // `right > left` guards the division: a bar 12 points wide or less has no track and reports no
  // fraction.
  if (r.enabled && (r.clicked() || r.dragged) && r.interact_pointer_pos && right > left) {
    // On a track from 6 to 106 a pointer at 31 gives 0.25; a drag beyond either end is held at 0
    // or 1.
    out.fraction = clamp_fraction((r.interact_pointer_pos->x - left) / (right - left));
  }
  if (r.visible) {
    const ui::Painter painter = region.painter();
    painter.rect_filled({{left, cy - 1.5f}, {right, cy + 1.5f}}, 2, palette.border);
    const float t = clamp_fraction(fraction);
    const float knob_x = (1 - t) * left + t * right;
    painter.rect_filled({{left, cy - 1.5f}, {knob_x, cy + 1.5f}}, 2,
                        r.enabled ? palette.accent : palette.text_muted);
    const float radius = r.enabled && (r.hovered || r.dragged) ? 6.0f : 5.0f;
    painter.circle_filled({knob_x, cy}, radius, palette.dark ? ui::Color32::rgb(0xEBEBEB) : ui::white);
    painter.circle_stroke({knob_x, cy}, radius, {1.0f, palette.border_strong});
  }
  show_pointing_hand(r);
  return out;
}

std::string format_slider_value(SliderFormat format, float value, std::string_view unit) {
  switch (format) {
    case SliderFormat::FramesPerSecond:
      return fmt::format("{:.0f} fps", value);
    case SliderFormat::Millimetres:
      return fmt::format("{:.0f} mm", value);
    case SliderFormat::Degrees:
      return fmt::format("{:.0f}°", value);
    case SliderFormat::Unit:
      return fmt::format("{:.0f} {}", value, unit);
    case SliderFormat::PercentTenths:
      return fmt::format("{:.1f} %", value * 100);
    case SliderFormat::Percent:
      return fmt::format("{:.0f} %", value * 100);
  }
  // Reached only by a value that matches no enumerator. Without a default case, compilers can warn
  // when a new format is not handled above.
  return {};
}

float slider_fraction(float value, float lo, float hi) {
  // The test avoids a division by zero. A value outside the range gives a fraction outside 0 … 1,
  // which slider_bar() clamps for drawing.
  return hi > lo ? (value - lo) / (hi - lo) : 0.0f;
}

float slider_value_at(float t, float lo, float hi, float step) {
  float v = lo + (hi - lo) * t;
  if (step > 0) {
    // Steps count from lo, not from zero. Rounding can overshoot, so the limit comes last: with 0
    // … 10, step 4 and t = 1, 10 / 4 = 2.5 rounds to 3, giving 12, which is cut to 10. The end is
    // thus reachable even off the step grid.
    v = within(std::round((v - lo) / step) * step + lo, lo, hi);
  }
  return v;
}

float slider_wheel_step(float value, float delta, float lo, float hi, float step) {
  // The negated comparisons also catch a NaN delta or step, which a plain `<=` would let through.
  if (!(std::fabs(delta) > 0.5f) || !(step > 0)) {
    return value;
  }
  // The size of the delta does not matter: 0.6 and 40 both move one step. The result is not
  // snapped, so with step 1 a value of 2.4 becomes 3.4.
  return within(delta > 0 ? value + step : value - step, lo, hi);
}

SliderRow threshold_row(float minimum, float maximum, std::string_view unit) {
  // A range of 0 … 1000 gives steps of 2. The floor of 0.001 applies to ranges narrower than 0.5
  // and keeps the step positive when the range is empty or inverted.
  const float step = unit == "HU" ? 1.0f : std::max((maximum - minimum) / 500.0f, 0.001f);
  return {"阈值", "Threshold", minimum, maximum, step, SliderFormat::Unit};
}

ui::Response slider_row(ui::Region& region, const ThemePalette& palette, std::string_view label, float& value,
                        float lo, float hi, float step, SliderFormat format, std::string_view unit) {
  const float before = value;
  ui::Response response;
  region.horizontal([&](ui::Region& row) {
    row.set_item_spacing_x(8);
    const ui::Rect caption = row.allocate_space({52, 20});
    const ui::Painter painter = row.painter();
    paint_text_in_rect(painter, caption, caption.min.x, label, ui::proportional(12.5f),
                       palette.text_secondary);

    const float width = std::max(row.available_width() - 72, 60.0f);
    const SliderBar bar = slider_bar(row, palette, width, slider_fraction(value, lo, hi));
    if (bar.fraction) {
      value = slider_value_at(*bar.fraction, lo, hi, step);
    }
    if (bar.response.hovered) {
      value = slider_wheel_step(value, row.ctx().smooth_scroll_delta().y, lo, hi, step);
    }
    response = bar.response;

    // A long unit is shortened to the value's own cell rather than drawn over the slider.
    const ui::Rect cell = row.allocate_space({64, 20});
    const ui::FontId font = ui::proportional(12);
    const std::string shown =
        fit_text_middle(painter, format_slider_value(format, value, unit), font, cell.width());
    const float text_width = ui::text_width(row.ctx(), shown, font);
    paint_text_in_rect(painter, cell, cell.max.x - text_width, shown, font, palette.text);
  });
  // A value that is not a number never equals its former self.
  if (!(value == before)) {
    response.mark_changed();
  }
  return response;
}

ui::Response slider_row(ui::Region& region, const ThemePalette& palette, const SliderRow& row, bool english,
                        float& value, std::string_view unit) {
  return slider_row(region, palette, row.label(english), value, row.lo, row.hi, row.step, row.format, unit);
}

}  // namespace corvane::theme
