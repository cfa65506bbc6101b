// The phase curve section of the series panel: the spinner while the curve is computed, its error, or the
// curve of the ROI mean over the phases as a small plot with a tooltip per point.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "theme/palette.h"
#include "ui/geometry.h"
#include "ui/region.h"
#include "workstation/state.h"

namespace corvane::workstation {

// The section, drawn while a phase job runs or a result is held.
void show_phase_curve(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                      bool english);

// A 12-point spinner and "Computing…" / "正在计算…".
void show_computing_label(ui::Region& region, const theme::ThemePalette& palette, bool english);

// "ROI mean (HU) · Time (s)": what the plot's axes show.
std::string phase_curve_caption(const PhaseCurve& curve, bool english);
// "3.0 / 41.25 HU", the units left off when there are none.
std::string curve_point_tooltip(double x, double mean, const std::optional<std::string>& units);

struct CurveRange {
  double x_min = 0;
  double x_max = 0;
  double y_min = 0;
  double y_max = 0;
};
// x from the first point to the last; y over the finite means (0 … 0 when there is none).
CurveRange curve_range(std::span<const std::pair<double, double>> points);

// Each point placed in `rect`, the y axis growing upwards; a range narrower than 0.001 counts as 0.001.
std::vector<ImVec2> map_curve_points(std::span<const std::pair<double, double>> points, ui::Rect rect,
                                     double x_min, double x_max, double y_min, double y_max);

}  // namespace corvane::workstation
