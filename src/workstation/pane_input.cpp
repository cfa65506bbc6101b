// The pointer over a workstation pane: wheel zoom and slice steps, drags, the 3D pick and the measuring
// tools, and the measurement drawn on its plane with its status-line text.
#include "workstation/pane_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "numeric.h"
#include "workstation/geometry.h"
#include "workstation/sampling.h"

namespace corvane::workstation {

namespace {

// Turns one frame of pointer input on a pane into changes of its cursor, zoom, pan, window and
// measurement. The wheel is applied first, then the drags, then the click or tool, and a point
// these locate becomes the cursor. The result flags tell the caller what to link or recompute;
// nothing is linked here. Measurements are held in patient space, so drawing tests them against
// the plane on show and projects them anew.
constexpr ui::Color32 kMeasureColor = ui::Color32::rgb(0xFFFF00);
constexpr float kMeasureStroke = 1.5f;

bool inside(const StackGeometry& geometry, Vec3 point) {
  return inside_volume(geometry, patient_to_voxel(geometry, point));
}

// The wheel of the frame along the vertical axis, in points; with Shift the horizontal one when the
// toolkit turned the wheel into a sideways scroll.
float wheel_amount(const ui::Context& ctx) {
  const ImVec2 scroll = ctx.raw_scroll_delta();
  if (ctx.input().modifiers.shift && scroll.y == 0) {
    return scroll.x;
  }
  return scroll.y;
}

// Shift reverses the configured action: with wheel_zooms true the plain wheel zooms and Shift
// steps slices, with false the other way round. The camera has no slices to step, so it zooms in
// both cases.
bool wheel_zooms_here(const PaneInputContext& where, bool shift) {
  return where.axes.camera || (where.wheel_zooms != shift);
}

void apply_wheel(Workstation& workstation, WorkstationPane& pane, const PaneInputContext& where,
                 ui::Context& ctx, PaneInputResult& result) {
  const float dy = wheel_amount(ctx);
  if (wheel_zooms_here(where, ctx.input().modifiers.shift)) {
    if (dy == 0) {
      return;
    }
    // Zoom multiplies through an exponential, so equal turns up and down cancel out until a limit
    // is hit: 50 points give about 1.49, -50 about 0.67.
    const float factor = std::exp(0.008f * dy);
    if (where.axes.camera) {
      workstation.zoom_3d = std::clamp(workstation.zoom_3d * factor, 0.25f, 8.0f);
    } else {
      pane.zoom = std::clamp(pane.zoom * factor, 0.2f, 16.0f);
      result.changed = true;
    }
    result.zoomed = true;
    ctx.request_repaint();
    return;
  }
  // Cells outside comparison mode can share one pane but step along different normals, so the
  // fraction of a step is kept per cell, with cell 2 and above in slot 2.
  const std::size_t remainder = where.axes.native ? 0 : std::min<std::uint64_t>(where.cell, 2);
  bool moved = false;
  scroll_pane_slices(ctx.input().wheel_events, pane.wheel_remainder[remainder], pane.cursor,
                     where.axes.normal, where.spacing, pane.volume->volume->geometry, where.axes.native,
                     moved);
  if (moved) {
    result.changed = true;
    ctx.request_repaint();
  }
}

void apply_drags(Workstation& workstation, WorkstationPane& pane, const PaneInputContext& where,
                 const ui::Response& response, PaneInputResult& result) {
  const ImVec2 d = response.drag_delta;
  if (where.axes.camera) {
    if (response.dragged_by(ui::PointerButton::Primary)) {
      workstation.yaw += 0.01f * d.x;
      workstation.pitch = std::clamp(workstation.pitch + 0.01f * d.y, -1.55f, 1.55f);
    }
    return;
  }
  if (response.dragged_by(ui::PointerButton::Middle)) {
    const PaneView& view = where.view;
    // Dividing by the scale turns points into patient units, and the minus sign moves the view's
    // centre against the drag so the image follows the pointer. At scale 2, 10 points to the right
    // shift the pan by 5 against `horizontal`.
    pane.pan = pane.pan - (view.horizontal * (d.x / view.scale) + view.vertical * (d.y / view.scale));
    result.changed = true;
  }
  if (response.dragged_by(ui::PointerButton::Secondary)) {
    // The rate grows with the window's width, taken before this frame changes it: at width 400
    // each point moves 3.2. The lower limit of 1 keeps a very narrow window adjustable.
    const float k = std::max(pane.window.width, 1.0f) * 0.008f;
    pane.window.center += d.y * k;
    pane.window.width = std::max(pane.window.width + d.x * k, 0.01f);
    result.changed = true;
  }
}

// The measuring tools on a 2D pane; a located point is returned.
std::optional<Vec3> apply_tool(Workstation& workstation, WorkstationPane& pane, const PaneInputContext& where,
                               const ui::Response& response, std::optional<Vec3> p, PaneInputResult& result) {
  const DicomVolume& volume = *pane.volume->volume;
  const StackGeometry& geometry = volume.geometry;
  const bool primary_drag = response.dragged_by(ui::PointerButton::Primary);
  if (workstation.tool == MeasureTool::Locate) {
    if ((response.clicked() || primary_drag) && p && inside(geometry, *p)) {
      return p;
    }
    return std::nullopt;
  }
  if (!geometry.calibrated) {
    return std::nullopt;
  }
  const bool primary_stop = response.drag_stopped && response.drag_button == ui::PointerButton::Primary;
  if (response.drag_started && primary_drag) {
    // Cleared first, so that a drag begun outside the volume has no start and leaves the earlier
    // measurement as it was.
    pane.measure_start.reset();
    if (response.press_origin) {
      const Vec3 start = pane_patient_point(where.view, *response.press_origin);
      if (inside(geometry, start)) {
        pane.measure_start = start;
      }
    }
  }
  // The release frame counts too, so the final point is stored before the start is cleared. While
  // the pointer is outside the volume, the last end inside it stands.
  if ((primary_drag || primary_stop) && pane.measure_start && p && inside(geometry, *p)) {
    const Vec3 start = *pane.measure_start;
    if (workstation.tool == MeasureTool::Length) {
      pane.measurement = LengthMeasurement{start, *p};
    } else {
      // The drag is the diagonal of the box around the ellipse: 30 across and 20 down give rx 15
      // and ry 10, centred halfway. The view's axes are stored with it, since the plane may turn
      // later.
      const Vec3 d = *p - start;
      pane.measurement = RoiEllipse{.rx = std::fabs(dot(d, where.view.horizontal)) / 2,
                                    .ry = std::fabs(dot(d, where.view.vertical)) / 2,
                                    .center = (start + *p) * 0.5f,
                                    .u = where.view.horizontal,
                                    .v = where.view.vertical};
    }
    pane.roi_mean.reset();
    result.measurement_changed = true;
  }
  if (primary_stop) {
    pane.measure_start.reset();
    if (const auto* ellipse = std::get_if<RoiEllipse>(&pane.measurement)) {
      const auto [found, mean] = roi_ellipse_mean(*ellipse, volume);
      pane.roi_mean = found ? std::optional<double>(mean) : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Vec3> pick(const Workstation& workstation, const WorkstationPane& pane,
                         const PaneInputContext& where, Vec3 p) {
  const DicomVolume& volume = *pane.volume->volume;
  const Vec3 n = where.axes.normal;
  // clip is a fraction of the depth measured about the centre: 0 gives -depth / 2 and 0.5 gives 0.
  // pane_reslice_params uses the same formula, so the two must change together.
  const float depth = volume_extent_along(volume.geometry, n);
  const PickParams params{.threshold = workstation.threshold,
                          .near = (workstation.clip - 0.5f) * depth,
                          .width = pane.window.width,
                          .opacity = workstation.opacity,
                          .surface = workstation.surface};
  return pick_volume_point(volume, p, n, params);
}

}  // namespace

PaneInputResult handle_pane_input(Workstation& workstation, WorkstationPane& pane,
                                  const PaneInputContext& where, const ui::Response& response,
                                  ui::Context& ctx) {
  PaneInputResult result;
  if (!pane.volume) {
    return result;
  }
  if (response.hovered) {
    apply_wheel(workstation, pane, where, ctx, result);
  }
  apply_drags(workstation, pane, where, response, result);

  std::optional<Vec3> p;
  if (response.interact_pointer_pos) {
    p = pane_patient_point(where.view, *response.interact_pointer_pos);
  }
  std::optional<Vec3> located;
  if (where.axes.camera) {
    if (response.clicked() && p) {
      located = pick(workstation, pane, where, *p);
      result.picked = located.has_value();
    }
  } else if (!where.axes.without_geometry) {
    located = apply_tool(workstation, pane, where, response, p, result);
  }
  if (located) {
    pane.cursor = *located;
    pane.outside_coverage = false;
    result.changed = true;
  }
  return result;
}

void scroll_pane_slices(std::span<const ui::WheelEvent> events, float& remainder, Vec3& cursor, Vec3 normal,
                        float spacing, const StackGeometry& geometry, bool native, bool& changed) {
  for (const ui::WheelEvent& event : events) {
    const float amount = event.scroll_amount();
    const float delta = event.unit == ui::WheelUnit::Point ? amount / ui::points_per_wheel_line : amount;
    float acc = remainder;
    // Turning back drops the fraction left from the other direction: with 0.6 kept, a delta of
    // -0.5 starts from 0 and not from 0.6.
    if (acc * delta < 0) {
      acc = 0;
    }
    acc += delta;
    const std::int32_t steps = saturating_cast<std::int32_t>(acc);
    remainder = acc - static_cast<float>(steps);
    // An infinite or NaN remainder would spoil each later sum, so it is dropped.
    if (!std::isfinite(remainder)) {
      remainder = 0;
    }
    const float sign = steps < 0 ? -1.0f : 1.0f;
    // Widened before abs, because the magnitude of the smallest 32-bit value does not fit in 32
    // bits.
    const std::int64_t count = std::abs(static_cast<std::int64_t>(steps));
    for (std::int64_t s = 0; s < count; ++s) {
      Vec3 candidate = cursor + normal * (sign * spacing);
      if (!inside(geometry, candidate)) {
        break;
      }
      if (native) {
        if (const auto snapped = snap_to_slice(geometry, candidate)) {
          candidate = *snapped;
        }
      }
      // A step too short to leave the slice would repeat for every step of a huge wheel amount.
      if (candidate == cursor) {
        break;
      }
      cursor = candidate;
      changed = true;
    }
  }
}

std::vector<ImVec2> ellipse_outline_points(const PaneView& view, const RoiEllipse& ellipse, int first,
                                           int last) {
  std::vector<ImVec2> points;
  // Both ends are included: 0 to 64 gives 65 points, the last falling on the first, and index 16
  // is a quarter turn, at `center + v * ry`.
  for (int j = first; j <= last; ++j) {
    const float a = static_cast<float>(j) * 2.0f * std::numbers::pi_v<float> / 64.0f;
    const Vec3 p =
        ellipse.center + ellipse.u * (ellipse.rx * std::cos(a)) + ellipse.v * (ellipse.ry * std::sin(a));
    points.push_back(pane_screen_point(view, p));
  }
  return points;
}

std::string show_pane_measurement(const ui::Painter& painter, const PaneView& view, float spacing,
                                  const WorkstationPane& pane, bool english) {
  // A measurement belongs to the slice within half a spacing on either side: at spacing 3 a
  // distance of 1.4 shows and 1.5 does not.
  const float half = 0.5f * spacing;
  if (const auto* length = std::get_if<LengthMeasurement>(&pane.measurement)) {
    if (std::fabs(dot(view.normal, length->start - view.center)) >= half ||
        std::fabs(dot(view.normal, length->end - view.center)) >= half) {
      return {};
    }
    painter.line(pane_screen_point(view, length->start), pane_screen_point(view, length->end),
                 {kMeasureStroke, kMeasureColor});
    // Qualified, because the local pointer `length` hides the function of that name.
    return fmt::format("   {:.1f} mm", workstation::length(length->end - length->start));
  }
  if (const auto* ellipse = std::get_if<RoiEllipse>(&pane.measurement)) {
    // The ellipse must also lie parallel to the view, within about 2.5 degrees; the absolute value
    // lets the normals point opposite ways.
    if (std::fabs(dot(view.normal, ellipse->center - view.center)) >= half ||
        std::fabs(dot(cross(ellipse->u, ellipse->v), view.normal)) <= 0.999f) {
      return {};
    }
    const std::vector<ImVec2> outline = ellipse_outline_points(view, *ellipse, 0, 64);
    painter.closed_path(outline, {kMeasureStroke, kMeasureColor});
    std::string text = fmt::format("   {:.1f} mm²", std::numbers::pi_v<float> * ellipse->rx * ellipse->ry);
    if (pane.roi_mean && pane.volume) {
      text += fmt::format("   {} {:.2f} {}", english ? "Mean" : "均值", *pane.roi_mean,
                          volume_units_text(*pane.volume->volume, english));
    }
    return text;
  }
  return {};
}

}  // namespace corvane::workstation
