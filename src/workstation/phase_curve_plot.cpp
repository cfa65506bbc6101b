// The phase curve's spinner, error text, caption and plot.
#include "workstation/phase_curve_plot.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "localized_text.h"
#include "theme/rows.h"
#include "ui/area.h"
#include "ui/context.h"

namespace corvane::workstation {

namespace {

// Draws the phase curve section as exactly one of four things: a computing row, nothing, an error
// text or the plot. The choice rests on the workstation's phase job and its held result. For the
// plot, the data range is taken from the points, the points are mapped into an inset rectangle,
// and that one mapped list then serves the line, the dots and the hover areas. Means that are not
// finite stay in the list as gaps, so positions in it still match the curve's points.
constexpr float plot_height = 96;
constexpr float plot_inset_x = 14;
constexpr float plot_inset_y = 12;
constexpr float point_radius = 3;
constexpr float point_hover_size = 14;

bool finite_point(ImVec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

void show_curve(ui::Region& region, const theme::ThemePalette& palette, bool english,
                const PhaseCurve& curve) {
  region.label(phase_curve_caption(curve, english), ui::proportional(12), palette.text_secondary);
  region.add_space(4);
  const ui::Rect plot = region.allocate_space({region.available_width(), plot_height});
  const ui::Painter painter = region.painter();
  painter.rect_filled(plot, 6, palette.control_bg);
  if (curve.points.empty()) {
    return;
  }
  const ui::Rect inner{{plot.min.x + plot_inset_x, plot.min.y + plot_inset_y},
                       {plot.max.x - plot_inset_x, plot.max.y - plot_inset_y}};
  const CurveRange range = curve_range(curve.points);
  const std::vector<ImVec2> mapped =
      map_curve_points(curve.points, inner, range.x_min, range.x_max, range.y_min, range.y_max);
  // A point without a mean breaks the line instead of drawing it to nowhere.
  for (std::size_t first = 0; first < mapped.size();) {
    // Each pass takes the run of finite points from first up to end, which is exclusive. For
    // finite, finite, NaN, finite the runs are 0 to 2 and 3 to 4.
    std::size_t end = first;
    while (end < mapped.size() && finite_point(mapped[end])) {
      ++end;
    }
    // A line needs two points; a lone finite point between gaps still gets its dot in the loop
    // below.
    if (end - first >= 2) {
      painter.polyline(std::span(mapped).subspan(first, end - first), {1.6f, palette.accent});
    }
    // end sits on a non-finite point or past the list, so the extra one skips the gap and keeps
    // the loop advancing even when the run was empty.
    first = end + 1;
  }
  for (std::size_t j = 0; j < mapped.size(); ++j) {
    if (!finite_point(mapped[j])) {
      continue;
    }
    painter.circle_filled(mapped[j], point_radius, palette.accent_text);
    const ImVec2 half{point_hover_size / 2, point_hover_size / 2};
    // The index j makes the id distinct for each dot, and the hover square of 14 points is larger
    // than the dot of radius 3, so it is easier to hit.
    const ui::Response hover =
        region.interact({mapped[j] - half, mapped[j] + half}, region.make_id("curve", j), ui::Sense::hover());
    if (hover.hovered) {
      hover.on_hover_text(curve_point_tooltip(curve.points[j].first, curve.points[j].second, curve.units));
    }
  }
}

}  // namespace

void show_phase_curve(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                      bool english) {
  theme::separator_line(region, palette);
  theme::section_header(region, palette, pick(english, "时相曲线", "Phase curve"));
  // The job is tested before the result, so a result still held from earlier stays hidden while a
  // job runs.
  if (workstation.phase_job) {
    show_computing_label(region, palette, english);
    return;
  }
  if (!workstation.phase_curve) {
    return;
  }
  // Two layers are unwrapped: the optional says whether a result is held, and the value inside it
  // is either a curve or an error.
  if (!workstation.phase_curve->has_value()) {
    const LanguageScope scope(language(english));
    region.label(workstation.phase_curve->error().long_form(), ui::proportional(12.5f), palette.error);
    return;
  }
  show_curve(region, palette, english, **workstation.phase_curve);
}

void show_computing_label(ui::Region& region, const theme::ThemePalette& palette, bool english) {
  region.horizontal([&](ui::Region& row) {
    ui::spinner(row, 12, palette.accent);
    row.label(pick(english, "正在计算…", "Computing…"), ui::proportional(12.5f), palette.text_secondary,
              false);
  });
}

std::string phase_curve_caption(const PhaseCurve& curve, bool english) {
  const std::string_view x_label =
      curve.time_axis ? pick(english, "采集时间 (s)", "Time (s)") : pick(english, "时相序号", "Phase index");
  const std::string_view y_label = pick(english, "ROI 平均信号", "ROI mean");
  if (curve.units && !curve.units->empty()) {
    return fmt::format("{} ({}) · {}", y_label, *curve.units, x_label);
  }
  return fmt::format("{} · {}", y_label, x_label);
}

std::string curve_point_tooltip(double x, double mean, const std::optional<std::string>& units) {
  std::string text = fmt::format("{:.1f} / {:.2f} {}", x, mean, units.value_or(""));
  // Without units the format ends in a space, as in "3.0 / 41.25 ", which is trimmed here.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

CurveRange curve_range(std::span<const std::pair<double, double>> points) {
  CurveRange range;
  if (points.empty()) {
    return range;
  }
  // Only the first and last x are read, so the points must come in ascending x order.
  range.x_min = points.front().first;
  range.x_max = points.back().first;
  bool any = false;
  for (const auto& [x, y] : points) {
    if (!std::isfinite(y)) {
      continue;
    }
    // The first finite mean seeds both bounds, which keeps the default 0 out of the range: means
    // of 40 and 55 give 40 to 55, not 0 to 55.
    range.y_min = any ? std::min(range.y_min, y) : y;
    range.y_max = any ? std::max(range.y_max, y) : y;
    any = true;
  }
  return range;
}

std::vector<ImVec2> map_curve_points(std::span<const std::pair<double, double>> points, ui::Rect rect,
                                     double x_min, double x_max, double y_min, double y_max) {
  // The floor prevents a division by zero for a single point or a flat curve; equal means then all
  // map to the bottom edge.
  const double x_span = std::max(x_max - x_min, 0.001);
  const double y_span = std::max(y_max - y_min, 0.001);
  std::vector<ImVec2> mapped;
  mapped.reserve(points.size());
  for (const auto& [x, y] : points) {
    const auto fx = static_cast<float>((x - x_min) / x_span);
    const auto fy = static_cast<float>((y - y_min) / y_span);
    // Screen y grows downwards, so the height is subtracted from the bottom. With a range of 40 to
    // 60 and a height of 72, a mean of 45 gives 0.25 and lands 18 points above the bottom.
    mapped.push_back({rect.min.x + rect.width() * fx, rect.max.y - rect.height() * fy});
  }
  return mapped;
}

}  // namespace corvane::workstation
