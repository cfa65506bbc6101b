// Sliders: the bare slider bar (a track, its filled part and a round knob) and the labelled slider row with
// step snapping, wheel stepping and the value shown in its format, with the rows the workstation uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "theme/palette.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::theme {

struct SliderBar {
  ui::Response response;
  // Present only in a frame in which the bar was clicked or dragged.
  std::optional<float> fraction;
};

// A `width` × 20 slider showing `fraction` (clamped to 0 … 1).
SliderBar slider_bar(ui::Region& region, const ThemePalette& palette, float width, float fraction);

// How a slider row shows its value.
enum class SliderFormat : std::uint8_t {
  FramesPerSecond,  // "12 fps"
  Millimetres,      // "5 mm"
  Degrees,          // "-30°"
  Unit,             // "400 HU": the value and the row's unit text
  PercentTenths,    // "0.5 %" of value × 100
  Percent,          // "99 %" of value × 100
};

std::string format_slider_value(SliderFormat format, float value, std::string_view unit = {});

// The fraction of `value` in lo … hi (0 when hi ≤ lo; not clamped).
float slider_fraction(float value, float lo, float hi);
// The value at fraction `t`, snapped to lo + a whole number of steps when step > 0, within lo … hi.
float slider_value_at(float t, float lo, float hi, float step);
// One wheel step of the smoothed vertical scroll `delta` (up raises the value), within lo … hi; `value`
// itself when the delta is within ±0.5 or there is no step.
float slider_wheel_step(float value, float delta, float lo, float hi, float step);

struct SliderRow {
  std::string_view chinese;
  std::string_view english;
  float lo = 0;
  float hi = 1;
  float step = 0;
  SliderFormat format = SliderFormat::Percent;

  std::string_view label(bool in_english) const { return in_english ? english : chinese; }
};

inline constexpr SliderRow speed_row{"速度", "Speed", 1, 60, 1, SliderFormat::FramesPerSecond};
inline constexpr SliderRow slab_row{"层厚", "Slab", 1, 100, 1, SliderFormat::Millimetres};
inline constexpr SliderRow rotation_row{"旋转", "Rotation", -180, 180, 1, SliderFormat::Degrees};
inline constexpr SliderRow tilt_row{"倾斜", "Tilt", -90, 90, 1, SliderFormat::Degrees};
inline constexpr SliderRow opacity_row{"不透明度", "Opacity", 0.005f,
                                       0.5f,       0.005f,    SliderFormat::PercentTenths};
inline constexpr SliderRow clip_row{"裁切", "Clip", 0, 0.99f, 0.01f, SliderFormat::Percent};
// The 3D threshold over a volume's value range: whole steps of Hounsfield units, else 1/500 of the range.
SliderRow threshold_row(float minimum, float maximum, std::string_view unit);

// A row of caption, slider bar and formatted value (shortened in the middle to its 64-point cell) editing
// `value`; the response (the bar's) is marked changed when `value` differs after the row.
ui::Response slider_row(ui::Region& region, const ThemePalette& palette, std::string_view label, float& value,
                        float lo, float hi, float step, SliderFormat format, std::string_view unit = {});
ui::Response slider_row(ui::Region& region, const ThemePalette& palette, const SliderRow& row, bool english,
                        float& value, std::string_view unit = {});

}  // namespace corvane::theme
