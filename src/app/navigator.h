// The overview navigator: the whole image small, with the part the view shows framed on it; a click centres
// the view on the clicked point and a drag pans it. Also the floating navigator window of a whole slide.
#pragma once

#include <optional>
#include <utility>

#include <imgui.h>

#include "raster/raster_view.h"
#include "theme/palette.h"
#include "ui/area.h"
#include "ui/geometry.h"
#include "ui/region.h"

namespace corvane::app {

struct ViewTransform;

// What one document keeps for its navigator: the image part its view showed last, and the offset between
// that part's centre and the point where a drag on the navigator began.
struct NavigatorState {
  const std::optional<raster::ImageRect>& visible_region;
  std::pair<double, double>& grab;
};

// The navigator's height for an image of width × height shown `available` points wide: the image's aspect,
// held within 60 … 158 points.
float navigator_height(double width, double height, float available);
// The image's aspect fitted into `area` and centred in it.
ui::Rect navigator_image_rect(ui::Rect area, double width, double height);
// The image point under the screen point `p` of the image rectangle.
std::pair<double, double> navigator_image_point(ui::Rect image, ImVec2 p, double width, double height);
// The visible region on the image rectangle, held inside it; not positive when nothing of it is inside.
ui::Rect navigator_viewport_frame(ui::Rect image, const raster::ImageRect& region, double width,
                                  double height);
// A viewport frame this small also carries a ring at its centre, so that it stays visible.
bool navigator_needs_ring(ui::Rect frame);
// The grab of a drag pressed at `press`: region centre − pressed image point when the press lies on the
// frame (edges included), else (0, 0), so that the view first jumps under the pointer.
std::pair<double, double> navigator_grab(ui::Rect image, ui::Rect frame, const raster::ImageRect& region,
                                         ImVec2 press, double width, double height);
// `point` moved by `grab`, held within [0, width] × [0, height].
std::pair<double, double> navigator_center(std::pair<double, double> point, std::pair<double, double> grab,
                                           double width, double height);

// The navigator in the available width; `overview` null while the picture is still being made, or for good
// when `overview_failed`. May move the view's centre (clearing its fit) and writes the state's grab.
void overview_navigator(NavigatorState state, ui::Region& region, ViewTransform& view, double width,
                        double height, ImTextureID overview, bool overview_failed, bool english,
                        const theme::ThemePalette& palette);

// The frame of the floating navigator window.
ui::Frame navigator_window_frame(const theme::ThemePalette& palette);
inline constexpr float navigator_window_width = 204;
// The window's content: a title bar that folds and unfolds it, and the navigator while unfolded.
void show_navigator_window(ui::Region& region, float window_width, ViewTransform& view, bool& collapsed,
                           const theme::ThemePalette& palette, bool english, NavigatorState state,
                           ImTextureID overview, bool overview_failed, double width, double height);

}  // namespace corvane::app
