// The 2D view's transform and its one pending zoom command, shared by the open road, the shortcuts and the
// central view.
#pragma once

#include <cstdint>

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

enum class ViewCommand : std::uint8_t { Fit = 0, ActualSize = 1, ZoomOut = 2, ZoomIn = 3, None = 255 };

}  // namespace corvane::app
