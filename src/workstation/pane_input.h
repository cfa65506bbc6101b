// The pointer over a workstation pane (wheel, drags, the 3D pick, the Locate, Length and Ellipse ROI
// tools) and the measurement drawn on the plane that holds it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/context.h"
#include "ui/frame_input.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "workstation/navigation.h"
#include "workstation/pane_view.h"
#include "workstation/state.h"

namespace corvane::workstation {

// What one pane's input did this frame.
struct PaneInputResult {
  // The view or the cursor moved.
  bool changed = false;
  // The wheel zoomed.
  bool zoomed = false;
  bool measurement_changed = false;
  // A 3D click hit the volume; the cursor is at the hit.
  bool picked = false;
};

// Where the pane is and how the wheel acts on it.
struct PaneInputContext {
  std::uint64_t cell = 0;
  const PaneView& view;
  const PlaneAxes& axes;
  float spacing = 1;
  bool wheel_zooms = true;
};

// Applies the frame's pointer on the pane (its area's response) to the pane and the workstation.
PaneInputResult handle_pane_input(Workstation& workstation, WorkstationPane& pane,
                                  const PaneInputContext& where, const ui::Response& response,
                                  ui::Context& ctx);

// Steps the cursor along `normal` by whole slices for the frame's wheel events, keeping the fraction of a
// step in `remainder`; never past the volume's edge.
void scroll_pane_slices(std::span<const ui::WheelEvent> events, float& remainder, Vec3& cursor, Vec3 normal,
                        float spacing, const StackGeometry& geometry, bool native, bool& changed);

// Screen points of the ellipse's outline at indices first … last of 64 per turn.
std::vector<ImVec2> ellipse_outline_points(const PaneView& view, const RoiEllipse& ellipse, int first,
                                           int last);

// Draws the pane's measurement when it lies on the view's plane; returns its status-line text.
std::string show_pane_measurement(const ui::Painter& painter, const PaneView& view, float spacing,
                                  const WorkstationPane& pane, bool english);

}  // namespace corvane::workstation
