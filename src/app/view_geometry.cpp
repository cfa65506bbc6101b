// Fitting, zooming, panning and clamping the 2D view, in 64-bit image geometry.
#include "app/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "numeric.h"

namespace corvane::app {

namespace {

// The smaller and larger of two numbers, ignoring one that is not a number.
double min_of_numbers(double a, double b) {
  // std::min alone would return a NaN passed as its first argument, so the result would depend on
  // argument order. Two NaNs still give NaN.
  if (std::isnan(a)) {
    return b;
  }
  if (std::isnan(b)) {
    return a;
  }
  return std::min(a, b);
}
double max_of_numbers(double a, double b) {
  if (std::isnan(a)) {
    return b;
  }
  if (std::isnan(b)) {
    return a;
  }
  return std::max(a, b);
}

// The unscaled ratio at which the whole image fills the view on its tighter axis.
double fit_ratio(ui::Rect rect, ImageSize image) {
  // For a view of 800 × 600 and an image of 4000 × 2000 the ratios are 0.2 and 0.3, so 0.2 is
  // used.
  return min_of_numbers(rect.width() / image.width, rect.height() / image.height);
}

// The view rectangle's centre in 64 bits.
std::pair<double, double> middle_of(ui::Rect rect) {
  return {(double{rect.min.x} + rect.max.x) / 2, (double{rect.min.y} + rect.max.y) / 2};
}

// The limit is turned from screen points into image pixels by dividing by `zoom`, which must be
// positive. With an extent of 800, a zoom of 2 and an image side of 1000 the limit is 120, so the
// centre stays within −120 to 1120.
double clamp_axis(double center, double extent, double zoom, double image) {
  const double limit = 0.3 * extent / zoom;
  return std::clamp(center, -limit, image + limit);
}

}  // namespace

std::optional<ImageSize> image_size(double width, double height) {
  if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) {
    return std::nullopt;
  }
  return ImageSize{width, height};
}

void fit_view(ViewTransform& view, ui::Rect rect, ImageSize image) {
  view.center_x = image.width / 2;
  view.center_y = image.height / 2;
  // The floor keeps the zoom above zero for a view without area, since panning and clamping divide
  // by it.
  view.zoom = max_of_numbers(fit_ratio(rect, image), 1e-9) * 0.96;
  view.fit = true;
}

void clamp_view_center(ViewTransform& view, ui::Rect rect, ImageSize image) {
  view.center_x = clamp_axis(view.center_x, rect.width(), view.zoom, image.width);
  view.center_y = clamp_axis(view.center_y, rect.height(), view.zoom, image.height);
}

// The point under the anchor is centre + (anchor − middle) / zoom; equating it before and after
// gives the shift. From zoom 1 to 2 with the anchor 100 points right of the middle, the centre
// moves 50 pixels right. The final clamp may still move the point away from the anchor.
void zoom_view_about(ViewTransform& view, double factor, ImVec2 anchor, ui::Rect rect, ImageSize image) {
  const double f = fit_ratio(rect, image);
  const double lo = max_of_numbers(0.2 * f, 1e-9);
  // Never below `lo`: a 2 × 2 image in an 800 × 600 view has a fit ratio of 300, so both bounds
  // are 60 and the zoom is pinned there.
  const double hi = max_of_numbers(0.2 * f, 48);
  const double zoom = std::min(max_of_numbers(view.zoom * factor, lo), hi);
  const auto [mx, my] = middle_of(rect);
  // Needs the old zoom, so it must be computed before `view.zoom` is overwritten; the clamp needs
  // the new one and comes after.
  const double shift = 1 / view.zoom - 1 / zoom;
  view.center_x += (anchor.x - mx) * shift;
  view.center_y += (anchor.y - my) * shift;
  view.zoom = zoom;
  clamp_view_center(view, rect, image);
  view.fit = false;
}

void show_actual_size(ViewTransform& view, ui::Rect rect, ImageSize image, double pixels_per_point) {
  view.zoom = 1 / (pixels_per_point > 0 ? pixels_per_point : 1.0);
  clamp_view_center(view, rect, image);
  view.fit = false;
}

void pan_view(ViewTransform& view, ImVec2 delta, ui::Rect rect, ImageSize image) {
  view.center_x -= delta.x / view.zoom;
  view.center_y -= delta.y / view.zoom;
  clamp_view_center(view, rect, image);
  view.fit = false;
}

ui::Rect image_rect_to_screen(const ViewTransform& view, ui::Rect rect, double min_x, double min_y,
                              double max_x, double max_y) {
  const auto [mx, my] = middle_of(rect);
  // The centre is subtracted in 64 bits before narrowing, so large image coordinates do not lose
  // the fraction of a pixel.
  const auto x = [&](double q) { return static_cast<float>((q - view.center_x) * view.zoom + mx); };
  const auto y = [&](double q) { return static_cast<float>((q - view.center_y) * view.zoom + my); };
  return {{x(min_x), y(min_y)}, {x(max_x), y(max_y)}};
}

std::pair<double, double> image_point_at(const ViewTransform& view, ui::Rect rect, ImVec2 screen) {
  const auto [mx, my] = middle_of(rect);
  return {(screen.x - mx) / view.zoom + view.center_x, (screen.y - my) / view.zoom + view.center_y};
}

raster::RasterViewGeometry view_geometry(const ViewTransform& view, ui::Rect rect) {
  return {view.center_x, view.center_y, view.zoom, {{rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}}};
}

double wheel_zoom_factor(float zoom_delta, float scroll_delta) {
  if (zoom_delta != 1 && std::isfinite(zoom_delta) && zoom_delta > 0) {
    return zoom_delta;
  }
  return std::exp(std::clamp(double{scroll_delta} / 140, -1.2, 1.2));
}

// A delta of 80 on an empty accumulator returns −2 and keeps 10. A delta of 300 returns −6 and
// keeps 90, so steps beyond the cap carry over to later calls.
std::int32_t accumulate_wheel_steps(float& accumulator, float delta) {
  if (!std::isfinite(delta)) {
    return 0;
  }
  if (accumulator * delta < 0) {
    accumulator = 0;
  }
  accumulator += delta;
  const auto steps = std::clamp(saturating_cast<std::int32_t>(accumulator / 35), -6, 6);
  accumulator -= 35.0f * static_cast<float>(steps);
  return -steps;
}

std::int32_t wheel_steps(float& accumulator, float delta, bool mouse_wheel) {
  if (!mouse_wheel) {
    return accumulate_wheel_steps(accumulator, delta);
  }
  accumulator = 0;
  if (delta > 0) {
    return -1;
  }
  return delta < 0 ? 1 : 0;
}

}  // namespace corvane::app
