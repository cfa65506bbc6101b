// The workstation's side panel: the series of the served pane, that pane's window, and by mode the oblique
// planes, the comparison links or the 3D rendering settings, then the phase curve.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "theme/palette.h"
#include "ui/region.h"
#include "ui/response.h"
#include "workstation/state.h"
#include "workstation/volume.h"

namespace corvane::workstation {

// The whole panel; every change goes straight into the workstation.
void show_series_panel(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                       bool english);

// A named window of the pane's drop-down.
struct PaneWindowPreset {
  std::string_view chinese;
  std::string_view english;
  float center = 0;
  float width = 1;
};
// "Acquisition default" with the volume's default window, then the CT presets for Hounsfield units.
std::vector<PaneWindowPreset> pane_window_presets(const DicomVolume& volume);
// The label of the first preset equal to `window` exactly, else "Custom" / "自定义".
std::string_view pane_window_label(std::span<const PaneWindowPreset> presets, PaneWindow window,
                                   bool english);
// The drop-down's list: a click on a preset sets the window to it.
void show_pane_window_presets(ui::Region& region, std::span<const PaneWindowPreset> presets,
                              const theme::ThemePalette& palette, PaneWindow& window, bool english);

// The draggable level and width of the pane's window, `step` per point; the width stays at least 0.01.
ui::Response series_level_value(ui::Region& cell, const theme::ThemePalette& palette, PaneWindow& window,
                                float step);
ui::Response series_width_value(ui::Region& cell, const theme::ThemePalette& palette, PaneWindow& window,
                                float step);

// "Reset axes", greyed unless enabled; a click sets both angles to 0.
void show_reset_axes_button(ui::Region& region, bool enabled, const theme::ThemePalette& palette,
                            bool english, float& rotation, float& tilt);

// A threshold chip of the 3D rendering, its value already within the volume's range.
struct ThresholdChip {
  std::string_view chinese;
  std::string_view english;
  float value = 0;
};
// "Auto" at the volume's default level, then bone, soft tissue and skin for Hounsfield units.
std::vector<ThresholdChip> threshold_chips(const DicomVolume& volume, bool hu, float minimum, float maximum);
// The chips in a row; the one within 0.5 of `threshold` is selected, a click sets the threshold to it.
void show_threshold_presets(ui::Region& region, const DicomVolume& volume, bool english, bool hu,
                            float minimum, float maximum, const theme::ThemePalette& palette,
                            float& threshold);

}  // namespace corvane::workstation
