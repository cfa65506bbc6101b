// The 2D view's transform and its pending zoom command, and the geometry that moves the transform: fitting,
// zooming about a point, actual size, panning, the centre clamp, the wheel's zoom factor and its frame steps.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "raster/raster_view.h"
#include "ui/geometry.h"

namespace corvane::app {

// A screen point s and an image point q are related by s = (q − centre) × zoom + the view rectangle's centre.
struct ViewTransform {
  double center_x = 0;
  double center_y = 0;
  // Screen points per image pixel.
  double zoom = 1;
  // While set, the view is refitted to the image every frame.
  bool fit = true;
  bool operator==(const ViewTransform&) const = default;
};

// The pending command of the zoom bar and the zoom keys; the numbers are the zoom bar's segment ids.
enum class ViewCommand : std::uint8_t { Fit = 0, ActualSize = 1, ZoomOut = 2, ZoomIn = 3, None = 255 };

// Width and height in image pixels of what the view shows; both positive.
struct ImageSize {
  double width = 0;
  double height = 0;
  bool operator==(const ImageSize&) const = default;
};

// A size whose sides are both finite and positive; none otherwise (nothing can be fitted to it).
std::optional<ImageSize> image_size(double width, double height);

// The whole image in the view, with a 4 % margin; `fit` is set.
void fit_view(ViewTransform& view, ui::Rect rect, ImageSize image);
// Keeps the centre within 30 % of the view's extent beyond each image edge, per axis.
void clamp_view_center(ViewTransform& view, ui::Rect rect, ImageSize image);
// Zooms by `factor` keeping the image point under `anchor` fixed, between a fifth of the fit ratio and 48
// points per pixel (or that fifth when larger); clears `fit`.
void zoom_view_about(ViewTransform& view, double factor, ImVec2 anchor, ui::Rect rect, ImageSize image);
// One image pixel per physical screen pixel, about the same centre; clears `fit`.
void show_actual_size(ViewTransform& view, ui::Rect rect, ImageSize image, double pixels_per_point);
// Moves the image with the pointer by `delta` points; clears `fit`.
void pan_view(ViewTransform& view, ImVec2 delta, ui::Rect rect, ImageSize image);

// An image rectangle on screen: each corner mapped in 64 bits, stored as 32-bit floats.
ui::Rect image_rect_to_screen(const ViewTransform& view, ui::Rect rect, double min_x, double min_y,
                              double max_x, double max_y);
// The image point under a screen point.
std::pair<double, double> image_point_at(const ViewTransform& view, ui::Rect rect, ImVec2 screen);
// The view as the tile planner, the grid and the picture view take it.
raster::RasterViewGeometry view_geometry(const ViewTransform& view, ui::Rect rect);

// The wheel's zoom factor: the toolkit's zoom when it is not 1, else e^(scroll / 140) with the exponent held
// within ±1.2; scrolling up zooms in.
double wheel_zoom_factor(float zoom_delta, float scroll_delta);

// Touchpad frame steps: every 35 points in one direction step one frame, at most 6 per call; a reversal of
// direction empties the accumulator first; scrolling up (positive) steps back. A delta that is not a finite
// number is ignored.
std::int32_t accumulate_wheel_steps(float& accumulator, float delta);

// Frame steps of a wheel delta: a mouse wheel steps one frame (back for a positive delta, none for 0 or a
// value that is not a number) and empties the accumulator; a touchpad's delta is accumulated.
std::int32_t wheel_steps(float& accumulator, float delta, bool mouse_wheel);

}  // namespace corvane::app
