// Navigation rules of the workstation: the orientation of each pane's plane, the slice along the view
// direction and moves to another, linking of comparison panes, and the value under the cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "workstation/geometry.h"
#include "workstation/state.h"
#include "workstation/vec3.h"

namespace corvane::workstation {

struct PlaneAxes {
  // Screen right and screen down in patient space.
  Vec3 horizontal;
  Vec3 vertical;
  // horizontal x vertical, normalised: into the screen, the axis along which slices count.
  Vec3 normal;
  // The volume's own acquisition plane.
  bool native = false;
  // Native because the geometry is not valid, outside comparison mode.
  bool without_geometry = false;
  // The 3D camera basis.
  bool camera = false;
};

// The angles and mode that orient a pane.
struct PlaneSettings {
  float yaw = 0;
  float pitch = 0;
  float rotation = 0;
  float tilt = 0;
  WorkstationMode mode = WorkstationMode::Mpr;
};
PlaneSettings plane_settings(const Workstation& workstation);

// `view` selects axial (0), coronal (1) or sagittal (other) in MPR mode.
PlaneAxes plane_axes(const PlaneSettings& settings, std::uint64_t view, const StackGeometry& geometry);

struct SlicePosition {
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  bool operator==(const SlicePosition&) const = default;
};
// The working pane's slice along its view normal; none without a volume or in the 3D view.
std::optional<SlicePosition> current_slice_index(Workstation& workstation);
// Moves the working pane's cursor onto slice n; false when nothing moved.
bool go_to_slice(Workstation& workstation, std::uint64_t n);
// `index` of `count` moved by `delta`; past either end none, or with `wrap` the Euclidean remainder.
std::optional<std::uint64_t> step_index(std::uint64_t index, std::int64_t delta, std::uint64_t count,
                                        bool wrap);
// Moves by `delta` slices, wrapping around the ends when asked.
bool step_slice(Workstation& workstation, std::int32_t delta, bool wrap);

// Carries the source pane's position, zoom, pan and window to the other panes as the links say.
void sync_linked_panes(Workstation& workstation, std::uint64_t source);

// "{value:.1} {units}" at the working pane's cursor, "signal" / "信号" without units.
std::optional<std::string> cursor_value_text(Workstation& workstation, bool english);
// The volume's units, or "signal" / "信号" when it has none.
std::string volume_units_text(const DicomVolume& volume, bool english);
// "{value:.1} {units}" of the volume at a patient point; none where it has no value.
std::optional<std::string> volume_value_text(const DicomVolume& volume, Vec3 point, bool english);

}  // namespace corvane::workstation
