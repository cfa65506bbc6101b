// The workstation's panes in the central panel: each mode's cells, each pane's plane, scale and image with
// its overlays, the comparison badges and close buttons, and the messages and notices around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "theme/palette.h"
#include "ui/geometry.h"
#include "ui/region.h"
#include "workstation/navigation.h"
#include "workstation/reslice_params.h"
#include "workstation/state.h"
#include "workstation/vec3.h"

namespace corvane::workstation {

// What one pane shows this frame: a patient point P is drawn at
// rect centre + scale · (h · (P − center), v · (P − center)).
struct PaneView {
  ui::Rect rect;
  Vec3 horizontal;
  Vec3 vertical;
  Vec3 normal;
  // The patient point at the rectangle's centre.
  Vec3 center;
  // Screen points per millimetre.
  float scale = 1;
};

ImVec2 pane_screen_point(const PaneView& view, Vec3 point);
// The patient point shown at a screen point, on the view's plane.
Vec3 pane_patient_point(const PaneView& view, ImVec2 point);

// How many panes a mode shows and how many cells they take.
struct PaneCount {
  std::size_t panes = 1;
  std::size_t cells = 1;
  bool operator==(const PaneCount&) const = default;
};
PaneCount workstation_pane_count(const Workstation& workstation);

// The cells of `cells` panes in `inner`, 4 points apart: a large left pane beside two stacked ones, a 2 × 2
// grid, one column or one row.
std::vector<ui::Rect> pane_cell_rects(ui::Rect inner, std::size_t cells);

// The view of a pane with a volume in cell `cell` of `rect`, oriented by `axes`.
PaneView make_pane_view(const Workstation& workstation, const WorkstationPane& pane, ui::Rect rect,
                        const PlaneAxes& axes);

// Millimetres between slices along the view normal.
float pane_slice_spacing(const StackGeometry& geometry, const PlaneAxes& axes);

// The reslicing record of a pane drawn with `view`.
ResliceParams pane_reslice_params(const Workstation& workstation, const WorkstationPane& pane,
                                  const PaneView& view, const PlaneAxes& axes, float spacing);

// The letter of the screen edge that `direction` points away from: "L", "P", "S" for a negative x, y, z
// component of largest magnitude, else "R", "A", "I"; a tie goes to the later axis.
char orientation_letter(Vec3 direction);

// The 1-based number of the native slice through `point`.
std::uint64_t native_slice_number(const StackGeometry& geometry, Vec3 point);

// The status line of a pane before its measurement text.
std::string pane_status_text(const Workstation& workstation, const WorkstationPane& pane,
                             const PlaneAxes& axes, bool english);

// The comparison badge's text for pane k.
std::string pane_badge_text(const Workstation& workstation, std::uint64_t k, bool english);

// Draws the workstation into the central panel's area. `wheel_zooms`: the wheel zooms and Shift with the
// wheel steps slices, else the other way round.
void show_workstation(Workstation& workstation, ui::Region& area, const theme::ThemePalette& palette,
                      bool english, bool wheel_zooms);

}  // namespace corvane::workstation
