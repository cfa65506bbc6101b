// Plane orientation, slice position and moves, pane linking and the value under the cursor.
#include "workstation/navigation.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "numeric.h"
#include "workstation/sampling.h"

namespace corvane::workstation {
namespace {

// From the mode, the angles and the volume's geometry this works out a pane's plane, which slice
// the cursor is on and where a move puts it, then copies position, zoom, pan and window to linked
// panes. The slice number is not stored: current_slice_index derives it from the cursor, and
// go_to_slice changes it by moving the cursor. Both get their axes from plane_axes through
// working_view, so a number means the same in each. The closing functions turn the value at a
// point into text.
constexpr float kDegrees = 0.017453292f;

// The working pane's volume and the axes of its plane; none without one.
struct WorkingView {
  // Both pointers reach into the workstation's panes, so a view is for immediate use and must not
  // outlive a change of the pane's volume.
  WorkstationPane* pane = nullptr;
  const DicomVolume* volume = nullptr;
  PlaneAxes axes;
};

std::optional<WorkingView> working_view(Workstation& workstation) {
  WorkstationPane* pane = working_pane(workstation);
  if (!pane || !pane->volume) {
    return std::nullopt;
  }
  const DicomVolume& volume = *pane->volume->volume;
  return WorkingView{pane, &volume,
                     plane_axes(plane_settings(workstation), workstation.active_pane, volume.geometry)};
}

// Turns a base vector by the tilt about x, then by the rotation about z.
Vec3 rotate(Vec3 a, float rotation, float tilt) {
  // The order matters: with both angles at 90, {0, 1, 0} tilts to {0, 0, 1} and the rotation
  // leaves it there, while rotating first would give {-1, 0, 0}.
  const float t = tilt * kDegrees;
  const float r = rotation * kDegrees;
  const Vec3 tilted{a.x, a.y * std::cos(t) - a.z * std::sin(t), a.y * std::sin(t) + a.z * std::cos(t)};
  return {tilted.x * std::cos(r) - tilted.y * std::sin(r), tilted.x * std::sin(r) + tilted.y * std::cos(r),
          tilted.z};
}

}  // namespace

std::optional<std::uint64_t> step_index(std::uint64_t index, std::int64_t delta, std::uint64_t count,
                                        bool wrap) {
  // Also rejects a count of zero, which would otherwise reach the remainder below.
  if (index >= count) {
    return std::nullopt;
  }
  // Adding 1 before negating keeps the smallest 64-bit value from overflowing: -3 becomes 2, then
  // 3.
  const std::uint64_t magnitude =
      delta < 0 ? static_cast<std::uint64_t>(-(delta + 1)) + 1 : static_cast<std::uint64_t>(delta);
  // Compared with the room left, because `index + magnitude` could overflow.
  if (delta >= 0 && magnitude < count - index) {
    return index + magnitude;
  }
  if (delta < 0 && magnitude <= index) {
    return index - magnitude;
  }
  if (!wrap) {
    return std::nullopt;
  }
  // The remainder taken non-negative, without leaving 64 bits.
  const std::uint64_t m = magnitude % count;
  // Index 8 of 10 moved by 5 gives 8 - (10 - 5) = 3; index 1 moved by -4 gives 1 + (10 - 4) = 7.
  if (delta >= 0) {
    return m >= count - index ? index - (count - m) : index + m;
  }
  return m <= index ? index - m : index + (count - m);
}

PlaneSettings plane_settings(const Workstation& workstation) {
  return {workstation.yaw, workstation.pitch, workstation.rotation, workstation.tilt, workstation.mode};
}

PlaneAxes plane_axes(const PlaneSettings& settings, std::uint64_t view, const StackGeometry& geometry) {
  PlaneAxes axes;
  const bool compare = settings.mode == WorkstationMode::Compare;
  // Compare mode uses each stack's own axes. Other modes fall back to them without valid geometry,
  // so a 3D view can be native instead of camera.
  axes.native = compare || !geometry.valid;
  axes.camera = settings.mode == WorkstationMode::ThreeD && geometry.valid;
  axes.without_geometry = !compare && !geometry.valid;
  if (axes.camera) {
    // Yaw and pitch are already in radians, unlike rotation and tilt. At zero the axes are {1, 0,
    // 0} and {0, 0, -1}, and they stay perpendicular unit vectors at any angle.
    const float psi = settings.yaw, theta = settings.pitch;
    axes.horizontal = {std::cos(psi), std::sin(psi), 0};
    axes.vertical = {-std::sin(psi) * std::sin(theta), std::cos(psi) * std::sin(theta), -std::cos(theta)};
  } else if (axes.native) {
    axes.horizontal = normalize(geometry.row_axis);
    axes.vertical = normalize(geometry.column_axis);
  } else {
    Vec3 h{1, 0, 0}, v{0, 1, 0};
    if (view == 1) {
      v = {0, 0, -1};
    } else if (view >= 2) {
      h = {0, 1, 0};
      v = {0, 0, -1};
    }
    axes.horizontal = rotate(h, settings.rotation, settings.tilt);
    axes.vertical = rotate(v, settings.rotation, settings.tilt);
  }
  // Slices are numbered along this normal, so swapping the operands would reverse them. Unrotated,
  // views 0, 1 and 2 look along +z, +y and -x.
  axes.normal = normalize(cross(axes.horizontal, axes.vertical));
  return axes;
}

std::optional<SlicePosition> current_slice_index(Workstation& workstation) {
  const auto view = working_view(workstation);
  if (!view || view->axes.camera) {
    return std::nullopt;
  }
  const StackGeometry& g = view->volume->geometry;
  if (g.slices == 0) {
    return std::nullopt;
  }
  const Vec3 cursor = view->pane->cursor;
  if (view->axes.native) {
    const float z = dot(g.patient_to_voxel[2], cursor - g.origin);
    const float clamped = std::clamp(std::round(z), 0.0f, static_cast<float>(g.slices - 1));
    return SlicePosition{std::min(saturating_cast<std::uint64_t>(clamped), g.slices - 1), g.slices};
  }
  const Vec3 n = view->axes.normal;
  const float extent = volume_extent_along(g, n);
  const float step = slice_spacing_along(g, n);
  const float offset = dot(n, cursor - volume_center(g));
  const std::uint64_t count = std::max<std::uint64_t>(saturating_round<std::uint64_t>(extent / step), 1);
  const float last = static_cast<float>(count - 1);
  const float index = std::clamp(std::round(offset / step + last * 0.5f), 0.0f, last);
  return SlicePosition{std::min(saturating_cast<std::uint64_t>(index), count - 1), count};
}

bool go_to_slice(Workstation& workstation, std::uint64_t n) {
  const auto current = current_slice_index(workstation);
  if (!current || n == current->index) {
    return false;
  }
  const auto view = working_view(workstation);
  if (!view) {
    return false;
  }
  const StackGeometry& g = view->volume->geometry;
  WorkstationPane& pane = *view->pane;
  Vec3 target;
  if (view->axes.native) {
    const Vec3 voxel = patient_to_voxel(g, pane.cursor);
    target = voxel_to_patient(g, {voxel.x, voxel.y, static_cast<float>(n)});
  } else {
    const float step = slice_spacing_along(g, view->axes.normal);
    target = pane.cursor +
             view->axes.normal * ((static_cast<float>(n) - static_cast<float>(current->index)) * step);
  }
  if (!inside_volume(g, patient_to_voxel(g, target))) {
    return false;
  }
  pane.cursor = target;
  pane.outside_coverage = false;
  if (workstation.mode == WorkstationMode::Compare) {
    sync_linked_panes(workstation, workstation.active_pane);
  }
  return true;
}

bool step_slice(Workstation& workstation, std::int32_t delta, bool wrap) {
  const auto current = current_slice_index(workstation);
  if (!current) {
    return false;
  }
  const auto target = step_index(current->index, delta, current->count, wrap);
  return target && go_to_slice(workstation, *target);
}

void sync_linked_panes(Workstation& workstation, std::uint64_t k) {
  const WorkstationPane* source = pane_at(workstation, k);
  if (!source || !source->volume) {
    return;
  }
  // The flag is worked out afresh on each call; the old value is kept so that the notice appears
  // only when the link is newly lost, not on every move.
  const bool was_unlinked = workstation.unlinked;
  workstation.unlinked = false;

  const std::shared_ptr<const DicomVolume> from = source->volume->volume;
  const Vec3 cursor = source->cursor;
  const float zoom = source->zoom;
  const Vec3 pan = source->pan;
  const PaneWindow window = source->window;
  const dicom::DicomStack* source_stack = find_stack(*workstation.index, source->stack);
  const Vec3 position = patient_to_voxel(from->geometry, cursor);
  const PaneLinks links = workstation.links;

  const auto visit = [&](WorkstationPane& target, std::uint64_t index) {
    // Cleared before the early return, so the source pane and panes still loading lose old marks
    // too.
    target.outside_coverage = false;
    target.no_shared_frame = false;
    if (index == k || !target.volume) {
      return;
    }
    const DicomVolume& to = *target.volume->volume;
    if (links.position) {
      const dicom::DicomStack* target_stack = find_stack(*workstation.index, target.stack);
      const StackPointMatch match = source_stack && target_stack
                                        ? map_point_to_stack(*source_stack, position, *target_stack)
                                        : StackPointMatch{StackPointMatch::Kind::Unrelated};
      switch (match.kind) {
        case StackPointMatch::Kind::Found:
          target.cursor =
              voxel_to_patient(to.geometry, {match.column, match.row, static_cast<float>(match.slice)});
          break;
        case StackPointMatch::Kind::Outside:
          // The cursor keeps its former place, which no longer matches the source;
          // cursor_value_text gives no value while this mark is set.
          target.outside_coverage = true;
          break;
        case StackPointMatch::Kind::Unrelated:
          target.no_shared_frame = true;
          workstation.unlinked = true;
          break;
      }
    }
    if (links.zoom) {
      target.zoom = zoom;
    }
    const auto& a = from->geometry.frame_of_reference;
    const auto& b = to.geometry.frame_of_reference;
    if (links.pan && a && b && *a == *b) {
      // Keeps pan plus volume centre equal in both panes: a source centre at z 100 with no pan
      // gives a target centred at z 80 a pan of 20.
      target.pan = pan + volume_center(from->geometry) - volume_center(to.geometry);
    }
    // Window levels carry over only between equal units; two volumes that both lack a unit count
    // as equal.
    if (links.window && from->units == to.units) {
      target.window = window;
    }
  };
  visit(workstation.main, 0);
  for (std::size_t slot = 0; slot < workstation.comparison_panes.size(); ++slot) {
    if (workstation.comparison_panes[slot]) {
      visit(*workstation.comparison_panes[slot], slot + 1);
    }
  }
  if (!was_unlinked && workstation.unlinked && workstation.mode == WorkstationMode::Compare) {
    workstation.notice = Notice{NoticeKind::Unlinked, Clock::now()};
  }
}

std::optional<std::string> cursor_value_text(Workstation& workstation, bool english) {
  if (workstation.mode == WorkstationMode::ThreeD) {
    return std::nullopt;
  }
  WorkstationPane* pane = working_pane(workstation);
  if (!pane || !pane->volume) {
    return std::nullopt;
  }
  const DicomVolume& volume = *pane->volume->volume;
  // Compare mode works on the stack's own axes, so it can show a value without valid geometry.
  if ((workstation.mode != WorkstationMode::Compare && !volume.geometry.valid) || pane->outside_coverage) {
    return std::nullopt;
  }
  return volume_value_text(volume, pane->cursor, english);
}

std::string volume_units_text(const DicomVolume& volume, bool english) {
  return volume.units ? *volume.units : (english ? "signal" : "信号");
}

std::optional<std::string> volume_value_text(const DicomVolume& volume, Vec3 point, bool english) {
  const auto value = sample_volume(volume, point);
  if (!value) {
    return std::nullopt;
  }
  return fmt::format("{:.1f} {}", *value, volume_units_text(volume, english));
}

}  // namespace corvane::workstation
