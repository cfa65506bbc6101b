// The workstation strip: one row below the toolbar with the controls of the current mode at the left and
// the view controls at the right, the popups it opens, and the rules its controls apply to the workstation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "theme/palette.h"
#include "ui/region.h"
#include "ui/response.h"
#include "workstation/state.h"

namespace corvane::workstation {

// Narrow below 540 points (the mode controls fold into "More"), wide from 680 (the zoom group shows).
enum class StripWidth : std::uint8_t { Narrow, Medium, Wide };
StripWidth strip_width_class(float width);

// The measuring tools and the projection control act: always when comparing, else on a valid volume.
bool strip_tools_enabled(const Workstation& workstation);
// "MPR", or the projection's short name and the slab in whole millimetres ("MIP 8 mm").
std::string projection_button_label(ProjectionMode projection, float slab);
// "30° / 0°" while the oblique plane is turned (a NaN angle counts as turned); none otherwise.
std::optional<std::string> oblique_chip_label(float rotation, float tilt);
bool any_link_on(const PaneLinks& links);

// Truncates or pads the comparison slots to `count`, keeps the active pane among them and relinks.
void set_comparison_pane_count(Workstation& workstation, std::size_t count);
// Whether the main pane or any comparison pane holds a measurement.
bool has_measurement(const Workstation& workstation);
// Removes every pane's measurement and stops the phase curve that belongs to it.
void clear_measurements(Workstation& workstation);
// An ellipse on the main pane of a stack with at least two phases at its position.
bool phase_curve_offered(const Workstation& workstation);

// The whole strip in `region`.
void show_workstation_strip(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                            bool english);
// The row's contents: the mode controls, then the view group at the right.
void show_3d_controls(Workstation& workstation, ui::Region& row, const theme::ThemePalette& palette,
                      bool english, StripWidth width);
void show_tool_buttons(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                       bool english);
void show_projection_and_slab(Workstation& workstation, ui::Region& region,
                              const theme::ThemePalette& palette, bool english);
void show_mpr_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                   bool english);
// The "More" popup of the narrow strip.
void show_layout_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                      bool english);
void show_linking_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                       bool english);
void show_orientation_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                           bool english);
// The right-hand group in a right-to-left region: reset, zoom (when `wide`), clear measurement, phase curve.
void show_view_menu(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                    bool english, bool wide);
ui::Response show_phase_curve_button(ui::Region& region, const theme::ThemePalette& palette, bool english);

}  // namespace corvane::workstation
