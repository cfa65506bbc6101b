// The series side panel's sections in order, with the pane window, oblique plane and 3D rendering controls.
#include "workstation/series_panel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "localized_text.h"
#include "theme/buttons.h"
#include "theme/controls.h"
#include "theme/drag_value.h"
#include "theme/rows.h"
#include "theme/sliders.h"
#include "theme/text_helpers.h"
#include "ui/area.h"
#include "ui/context.h"
#include "workstation/navigation.h"
#include "workstation/phase_curve_plot.h"
#include "workstation/sampling.h"
#include "workstation/series_list.h"
#include "workstation/view_options.h"

namespace corvane::workstation {

namespace {

// Keeps the width above zero; it is also the smallest step that two decimals can show.
constexpr float min_window_width = 0.01f;
constexpr int window_decimals = 2;

// A volume without units is not HU, so it gets neither the CT window presets nor the tissue chips.
bool is_hu(const DicomVolume& volume) {
  return volume.units == "HU";
}

void show_pane_window(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                      bool english, std::uint64_t g, WorkstationPane& pane) {
  const DicomVolume& volume = *pane.volume->volume;
  const PaneWindow before = pane.window;
  theme::separator_line(region, palette);
  theme::section_header(region, palette, pick(english, "灰阶显示", "Windowing"));
  const std::vector<PaneWindowPreset> presets = pane_window_presets(volume);
  ui::combo_box(region, region.make_id("desk window", g), region.available_width(),
                pane_window_label(presets, pane.window, english), [&](ui::Region& list) {
                  show_pane_window_presets(list, presets, palette, pane.window, english);
                });
  region.add_space(4);
  const float step = theme::window_drag_step(pane.window.width);
  theme::window_rows(
      region, palette, english,
      [&](ui::Region& cell) { return series_level_value(cell, palette, pane.window, step); },
      [&](ui::Region& cell) { return series_width_value(cell, palette, pane.window, step); });
  if (volume.units) {
    theme::labelled_row(region, palette, pick(english, "单位", "Units"), [&](ui::Region& control) {
      control.label(*volume.units, ui::proportional(12.5f), palette.text, false);
    });
  }
  if (workstation.mode == WorkstationMode::Compare && pane.window != before) {
    sync_linked_panes(workstation, workstation.active_pane);
  }
}

void show_oblique_planes(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                         bool english) {
  theme::separator_line(region, palette);
  theme::section_header(region, palette, pick(english, "斜切面", "Oblique planes"));
  theme::slider_row(region, palette, theme::rotation_row, english, workstation.rotation);
  theme::slider_row(region, palette, theme::tilt_row, english, workstation.tilt);
  region.add_space(2);
  // The sliders above have already run, so the button is enabled in the same frame in which an
  // angle leaves 0.
  show_reset_axes_button(region, workstation.rotation != 0 || workstation.tilt != 0, palette, english,
                         workstation.rotation, workstation.tilt);
}

void show_linking(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                  bool english) {
  theme::separator_line(region, palette);
  theme::section_header(region, palette, pick(english, "联动", "Linking"));
  show_link_options(workstation, region, palette, english);
}

void show_rendering(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                    bool english, const DicomVolume& volume) {
  theme::separator_line(region, palette);
  theme::section_header(region, palette, pick(english, "三维渲染", "3D rendering"));
  const bool hu = is_hu(volume);
  const std::string_view unit = volume.units ? std::string_view(*volume.units) : std::string_view();
  // The slider and the chips below share the volume's minimum and maximum, so a chip cannot set a
  // value that the slider cannot reach.
  theme::slider_row(region, palette, theme::threshold_row(volume.min, volume.max, unit), english,
                    workstation.threshold, unit);
  region.wrapping([&](ui::Region& row) {
    row.set_item_spacing({6, 6});
    show_threshold_presets(row, volume, english, hu, volume.min, volume.max, palette, workstation.threshold);
  });
  region.add_space(2);
  // Opacity matters only to the volume style, whereas the clip below applies to both, as in
  // pick_volume_point.
  if (!workstation.surface) {
    theme::slider_row(region, palette, theme::opacity_row, english, workstation.opacity);
  }
  theme::slider_row(region, palette, theme::clip_row, english, workstation.clip);
}

}  // namespace

std::vector<PaneWindowPreset> pane_window_presets(const DicomVolume& volume) {
  // The default stays first because pane_window_label takes the first match: a volume whose
  // default is 40 / 400 reads "Acquisition default", not "Soft tissue".
  std::vector<PaneWindowPreset> presets = {
      {"采集默认", "Acquisition default", volume.default_window.center, volume.default_window.width}};
  if (is_hu(volume)) {
    // Centre and width in Hounsfield units: 40 and 400 span about -160 to 240, bone about -400 to
    // 1200, lung about -1350 to 150.
    presets.push_back({"软组织", "Soft tissue", 40, 400});
    presets.push_back({"骨窗", "Bone", 400, 1600});
    presets.push_back({"肺窗", "Lung", -600, 1500});
  }
  return presets;
}

std::string_view pane_window_label(std::span<const PaneWindowPreset> presets, PaneWindow window,
                                   bool english) {
  for (const PaneWindowPreset& preset : presets) {
    // Exact comparison works because a preset's numbers are copied into the window unchanged;
    // dragging the level from 40 to 40.5 turns the label to "Custom".
    if (preset.center == window.center && preset.width == window.width) {
      return pick(english, preset.chinese, preset.english);
    }
  }
  return pick(english, "自定义", "Custom");
}

void show_pane_window_presets(ui::Region& region, std::span<const PaneWindowPreset> presets,
                              const theme::ThemePalette& palette, PaneWindow& window, bool english) {
  for (const PaneWindowPreset& preset : presets) {
    // Equal presets are all marked as selected here, while the drop-down's label names only the
    // first of them.
    const bool equal = preset.center == window.center && preset.width == window.width;
    if (theme::choice_row(region, palette, equal, pick(english, preset.chinese, preset.english)).clicked()) {
      // Clicking the preset already in use writes the same numbers, so show_pane_window sees no
      // change and does not synchronise.
      window = {preset.center, preset.width};
    }
  }
}

ui::Response series_level_value(ui::Region& cell, const theme::ThemePalette& palette, PaneWindow& window,
                                float step) {
  // The level may be negative, as in the lung preset, so only the finite float range bounds it.
  return theme::drag_value(cell, palette, window.center, step, -FLT_MAX, FLT_MAX, window_decimals);
}

ui::Response series_width_value(ui::Region& cell, const theme::ThemePalette& palette, PaneWindow& window,
                                float step) {
  // The lower bound applies to dragging only; presets write the width directly.
  return theme::drag_value(cell, palette, window.width, step, min_window_width, FLT_MAX, window_decimals);
}

void show_reset_axes_button(ui::Region& region, bool enabled, const theme::ThemePalette& palette,
                            bool english, float& rotation, float& tilt) {
  region.enabled_scope(enabled, [&](ui::Region& scope) {
    if (theme::toolbar_button(scope, palette, theme::Icon::None, pick(english, "正交复位", "Reset axes"),
                              theme::ButtonKind::Secondary, false)
            .clicked()) {
      // The caller enables the button by comparing with exactly 0, so these values grey it out
      // again on the next pass.
      rotation = 0;
      tilt = 0;
    }
  });
}

std::vector<ThresholdChip> threshold_chips(const DicomVolume& volume, bool hu, float minimum, float maximum) {
  // For HU volumes this is 250 held to the volume's range; otherwise it comes from the percentile
  // of sampled voxels.
  std::vector<ThresholdChip> chips = {{"自动", "Auto", default_volume_level(volume)}};
  if (hu) {
    chips.push_back({"骨骼", "Bone", 300});
    chips.push_back({"软组织", "Soft tissue", 40});
    chips.push_back({"皮肤", "Skin", -400});
  }
  for (ThresholdChip& chip : chips) {
    // The inner max keeps the bounds in order, which std::clamp requires. In a range from -1000 to
    // 200 the bone chip drops from 300 to 200, the same value as "Auto".
    chip.value = std::clamp(chip.value, minimum, std::max(minimum, maximum));
  }
  return chips;
}

void show_threshold_presets(ui::Region& region, const DicomVolume& volume, bool english, bool hu,
                            float minimum, float maximum, const theme::ThemePalette& palette,
                            float& threshold) {
  for (const ThresholdChip& chip : threshold_chips(volume, hu, minimum, maximum)) {
    // The tolerance keeps a chip lit after small slider moves: 299.7 still matches 300. Chips
    // clamped to the same value light up together.
    const bool selected = std::abs(threshold - chip.value) < 0.5f;
    if (theme::chip(region, palette, pick(english, chip.chinese, chip.english), selected).clicked()) {
      threshold = chip.value;
    }
  }
}

void show_series_panel(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                       bool english) {
  const bool compare = workstation.mode == WorkstationMode::Compare;
  // Outside comparison mode the panel serves pane 0; in comparison mode it serves the active pane.
  const std::uint64_t g = compare ? workstation.active_pane : 0;
  std::string title(pick(english, "DICOM 序列", "DICOM Series"));
  if (compare) {
    // Panes are counted from 0 in the code and from 1 on screen.
    title = english ? fmt::format("Pane {} series", g + 1) : fmt::format("视窗 {} 序列", g + 1);
  }
  theme::section_header(region, palette, title);
  std::optional<StackAddress> picked;
  region.vertical(
      [&](ui::Region& list) { picked = show_series_list(workstation, list, palette, english, g); });
  // The choice is loaded only after the list has been drawn, so the study is not being walked
  // while the workstation changes.
  if (picked) {
    load_series_into_pane(workstation, g, *picked);
  }
  // The pane is looked up after the load rather than before, so the controls work on what it holds
  // now. It may have no volume, in which case the window section is left out.
  if (WorkstationPane* pane = pane_at(workstation, g); pane != nullptr && pane->volume) {
    show_pane_window(workstation, region, palette, english, g, *pane);
  }
  if (workstation.main.volume) {
    const DicomVolume& main = *workstation.main.volume->volume;
    // The 3D and oblique controls need a valid geometry of the main volume; without one their
    // section is left out.
    if (workstation.mode == WorkstationMode::ThreeD && main.geometry.valid) {
      show_rendering(workstation, region, palette, english, main);
    } else if (compare) {
      show_linking(workstation, region, palette, english);
    } else if (workstation.mode == WorkstationMode::Mpr && main.geometry.valid) {
      show_oblique_planes(workstation, region, palette, english);
    }
  } else if (compare) {
    // Linking does not depend on the main pane's volume, so comparison mode shows it here too.
    show_linking(workstation, region, palette, english);
  }
  // Shown in any mode, as soon as a job exists and for as long as there is a curve.
  if (workstation.phase_job || workstation.phase_curve) {
    show_phase_curve(workstation, region, palette, english);
  }
}

}  // namespace corvane::workstation
