// Choosing the scale bar's round length and its label.
#include "render/scale_bar.h"

#include <cmath>

#include <fmt/format.h>

#include "number_text.h"
#include "render/power_of_ten.h"
#include "ui/text.h"

namespace corvane::render {

namespace {

// Comparisons with NaN are false and infinities fail the first test, so one call rejects every
// value that cannot be a scale or a length. Float arguments widen to double without loss.
bool finite_positive(double value) {
  return std::isfinite(value) && value > 0;
}

// The unit follows the size: 2000 becomes 2 mm, 50 stays 50 μm and 0.5 becomes 500 nm. Exactly
// 1000 already counts as millimetres, and exactly 1 stays in micrometres.
std::string scale_label(double microns) {
  if (microns >= 1000) {
    return format_real(microns / 1000) + " mm";
  }
  if (microns < 1) {
    return fmt::format("{:.0f} nm", microns * 1000);
  }
  return fmt::format("{:.0f} μm", microns);
}

}  // namespace

std::optional<ScaleBar> compute_scale_bar(double microns_per_point, float target_length) {
  const double covered = double{target_length} * microns_per_point;
  // The product is tested as well as its factors, because two finite positive numbers can still
  // overflow to infinity or underflow to zero.
  if (!finite_positive(microns_per_point) || !finite_positive(target_length) || !finite_positive(covered)) {
    return std::nullopt;
  }
  // Negative decades divide by a positive power, which is exact where the power itself would not be.
  const int e = decade_of(covered);
  const double power = std::pow(10.0, std::abs(e));
  // A subnormal length can have a decade near -310, whose positive power exceeds the double range.
  if (!std::isfinite(power)) {
    return std::nullopt;
  }
  // Brings the length to its leading digits. With 340 μm and decade 2 the ratio is 3.4, so the
  // multiple is 2 and the bar 200 μm; with 0.034 and decade -2 the ratio is again 3.4 and the bar
  // 2 / 100 = 0.02 μm.
  const double ratio = e >= 0 ? covered / power : covered * power;
  const double multiple = ratio >= 5 ? 5 : ratio >= 2 ? 2 : 1;
  const double microns = e >= 0 ? multiple * power : multiple / power;
  const auto length = static_cast<float>(microns / microns_per_point);
  // Checked again because the narrowing to float can turn a usable double into zero or infinity.
  if (!finite_positive(microns) || !finite_positive(length)) {
    return std::nullopt;
  }
  return ScaleBar{length, scale_label(microns)};
}

void paint_scale_bar(const ui::Painter& painter, const theme::ThemePalette& palette, float right,
                     float baseline, float length, std::string_view label) {
  const ui::Color32 halo = palette.dark ? ui::Color32::black_alpha(170) : ui::Color32::white_alpha(215);
  const ui::Color32 line = palette.dark ? ui::Color32::rgb(0xF0F4F2) : palette.text;
  const float left = right - length;
  const ImVec2 bar[] = {{left, baseline - 5}, {left, baseline}, {right, baseline}, {right, baseline - 5}};
  // The wide halo stroke goes first, so the thin line lands on top with a contrasting rim.
  painter.polyline(bar, {4.5f, halo});
  painter.polyline(bar, {1.6f, line});
  const ui::TextLayout text = ui::layout_text(painter.ctx(), label, ui::proportional(12), line);
  const ImVec2 top_left{right - text.width(), baseline - 8 - text.height()};
  const ui::Rect box = ui::Rect::from_min_size(top_left, text.size);
  // The box is sized from the finished text layout and must be filled before the text, which it
  // would otherwise cover.
  painter.rect_filled({{box.min.x - 4, box.min.y - 1}, {box.max.x + 4, box.max.y + 1}}, 4, halo);
  painter.text(top_left, text);
}

}  // namespace corvane::render
