// The workstation strip's row, its popups and the rules its controls apply.
#include "workstation/strip.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "localized_text.h"
#include "theme/buttons.h"
#include "theme/controls.h"
#include "theme/rows.h"
#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/area.h"
#include "workstation/cine.h"
#include "workstation/jobs.h"
#include "workstation/keys.h"
#include "workstation/navigation.h"
#include "workstation/view_options.h"

namespace corvane::workstation {

namespace {

constexpr float narrow_below = 540;
constexpr float wide_from = 680;
constexpr float layout_menu_width = 220;
constexpr float linking_menu_width = 200;

// 6 points, a 1 × 16 cell with a vertical line inset by a point at each end, 6 points.
void strip_divider(ui::Region& row, const theme::ThemePalette& palette) {
  row.add_space(6);
  const ui::Rect cell = row.allocate_space({1, 16});
  const float x = cell.center().x;
  row.painter().line({x, cell.min.y + 1}, {x, cell.max.y - 1}, {1, palette.separator});
  row.add_space(6);
}

// The selected segment of a pane-count control: one comparison pane is "2 panes".
std::size_t pane_count_segment(const Workstation& workstation) {
  const std::size_t slots = workstation.comparison_panes.size();
  // One slot gives segment 0, two give 1 and three give 2. With no slots the subtraction would
  // wrap, so 3 is returned instead, an index past the three segments that selects none of them.
  return slots == 0 ? 3 : slots - 1;
}

void show_pane_count_control(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                             const std::array<theme::SegmentItem, 3>& items) {
  if (const auto clicked =
          theme::segmented_control(region, palette, items, pane_count_segment(workstation))) {
    // Undoes the offset of pane_count_segment: segment 0, two panes on screen, asks for one
    // comparison slot, because the main pane is not counted among the slots.
    set_comparison_pane_count(workstation, *clicked + 1);
  }
}

void show_link_button(Workstation& workstation, ui::Region& row, const theme::ThemePalette& palette,
                      bool english) {
  // The button is drawn as selected while at least one link is on, so the row shows the linking
  // state without opening the popup.
  const ui::Response link =
      theme::icon_button(row, palette, theme::Icon::Link, pick(english, "视窗联动设置", "Pane linking"),
                         any_link_on(workstation.links));
  ui::popup_below(row, link, theme::attached_popup_id(link.id), {.min_width = linking_menu_width},
                  [&](ui::Region& menu) { show_linking_menu(workstation, menu, palette, english); });
}

void show_zoom_group(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                     bool english, float zoom) {
  // The caller's region runs right to left, so what is added first lands furthest right: on screen
  // the group reads minus, percentage, plus, then the divider.
  strip_divider(region, palette);
  const ui::Response in =
      theme::toolbar_button(region, palette, theme::Icon::None, "+", theme::ButtonKind::Ghost, false);
  in.on_hover_text(pick(english, "放大    +", "Zoom in    +"));
  if (in.clicked()) {
    // Clicks go through the key handler, so the button and its shortcut share one zoom rule and
    // cannot drift apart.
    handle_workstation_keys(workstation, {.zoom_in = true});
  }
  // A fixed width keeps the minus button in place when the text grows, for instance from 95% to
  // 100%.
  const ui::Rect cell = region.allocate_space({46, 28});
  theme::paint_text_in_rect(region.painter(), cell, std::nullopt,
                            theme::zoom_percent_text(static_cast<double>(zoom)), ui::monospace(12),
                            palette.text_secondary);
  const ui::Response out =
      theme::toolbar_button(region, palette, theme::Icon::None, "\u2212", theme::ButtonKind::Ghost, false);
  out.on_hover_text(pick(english, "缩小    −", "Zoom out    −"));
  if (out.clicked()) {
    handle_workstation_keys(workstation, {.zoom_out = true});
  }
}

}  // namespace

StripWidth strip_width_class(float width) {
  // The bounds are half open: 539.9 is Narrow, 540 is Medium and 680 is already Wide.
  if (width < narrow_below) {
    return StripWidth::Narrow;
  }
  return width >= wide_from ? StripWidth::Wide : StripWidth::Medium;
}

bool strip_tools_enabled(const Workstation& workstation) {
  if (workstation.mode == WorkstationMode::Compare) {
    return true;
  }
  const auto& volume = workstation.main.volume;
  // Both the optional and the pointer inside it are tested before the geometry is read. A volume
  // that has loaded but has an invalid geometry keeps the tools disabled.
  return volume && volume->volume && volume->volume->geometry.valid;
}

std::string projection_button_label(ProjectionMode projection, float slab) {
  if (projection == ProjectionMode::Mpr) {
    return "MPR";
  }
  // Only the text is rounded, the slab keeps its fraction: 7.6 reads as "8 mm". Plain MPR returned
  // above, so its label carries no thickness.
  return fmt::format("{} {:.0f} mm", projection_short_name(projection), slab);
}

std::optional<std::string> oblique_chip_label(float rotation, float tilt) {
  // The angles are compared exactly, not as rounded for display. A rotation of 0.3 therefore still
  // gives a label, "0° / 0°", and the plane can still be reset from the chip.
  if (rotation == 0 && tilt == 0) {
    return std::nullopt;
  }
  return fmt::format("{:.0f}° / {:.0f}°", rotation, tilt);
}

bool any_link_on(const PaneLinks& links) {
  return links.position || links.zoom || links.pan || links.window;
}

void set_comparison_pane_count(Workstation& workstation, std::size_t count) {
  // Slots below the new count keep their panes, those above it are destroyed along with what they
  // hold, and added slots start empty.
  workstation.comparison_panes.resize(count);
  // Pane numbers run from 0, the main pane, to count, the last slot, so count itself is a valid
  // value. Going from three slots to one with pane 3 active makes pane 1 active.
  workstation.active_pane = std::min<std::uint64_t>(workstation.active_pane, count);
  // Runs after the resize so that it works on the final set of slots, with the main pane as the
  // source.
  sync_linked_panes(workstation, 0);
}

bool has_measurement(const Workstation& workstation) {
  const auto measured = [](const WorkstationPane& pane) {
    // The variant's monostate alternative stands for no measurement, so a length and an ellipse
    // both count.
    return !std::holds_alternative<std::monostate>(pane.measurement);
  };
  return measured(workstation.main) ||
         std::ranges::any_of(workstation.comparison_panes,
                             [&](const auto& slot) { return slot && measured(*slot); });
}

void clear_measurements(Workstation& workstation) {
  const auto clear = [](WorkstationPane& pane) {
    pane.measurement = std::monostate{};
    // The mean belongs to the ellipse being removed and would otherwise outlive it.
    pane.roi_mean.reset();
  };
  clear(workstation.main);
  for (auto& slot : workstation.comparison_panes) {
    if (slot) {
      clear(*slot);
    }
  }
  // The curve is offered for the main pane's ellipse, which has just been cleared, so a running
  // job has nothing left to describe.
  cancel_phase_curve_job(workstation);
}

bool phase_curve_offered(const Workstation& workstation) {
  // The tests run from cheap to costly, and the index is checked before it is dereferenced.
  // Comparison panes are not considered: an ellipse drawn on one of them does not offer the curve.
  return std::holds_alternative<RoiEllipse>(workstation.main.measurement) && workstation.index &&
         phases_at_position(*workstation.index, workstation.main.stack).size() >= 2;
}

void show_workstation_strip(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                            bool english) {
  // The width is taken from the whole region before the child row exists, so the class depends on
  // the full strip and not on what is left after some controls are placed.
  const StripWidth width = strip_width_class(region.available_width());
  // The row keeps a right-to-left direction if the surrounding region has one; every other
  // direction becomes left to right.
  const ui::Layout layout = region.layout().main == ui::Direction::RightToLeft ? ui::Layout::right_to_left()
                                                                               : ui::Layout::left_to_right();
  region.child(layout, [&](ui::Region& row) { show_3d_controls(workstation, row, palette, english, width); });
}

void show_3d_controls(Workstation& workstation, ui::Region& row, const theme::ThemePalette& palette,
                      bool english, StripWidth width) {
  row.set_item_spacing_x(4);
  // Only this branch is specific to 3D; the other one serves both MPR and comparison mode.
  if (workstation.mode == WorkstationMode::ThreeD) {
    const std::array<theme::SegmentItem, 2> styles{{
        {pick(english, "表面", "Surface"), std::nullopt},
        {pick(english, "体渲染", "Volume"), std::nullopt},
    }};
    // The order of the styles is fixed by this line and the next: segment 0 is the surface and
    // segment 1 the volume rendering. Swapping the labels alone would invert the choice.
    if (const auto clicked = theme::segmented_control(row, palette, styles, workstation.surface ? 0 : 1)) {
      workstation.surface = *clicked == 0;
    }
    strip_divider(row, palette);
    const ui::Response view = theme::toolbar_button(
        row, palette, theme::Icon::None, pick(english, "视角", "View"), theme::ButtonKind::Ghost, true);
    ui::popup_below(row, view, theme::attached_popup_id(view.id), {},
                    [&](ui::Region& menu) { show_orientation_menu(workstation, menu, palette, english); });
  } else {
    // Evaluated once for the row, so in MPR mode the measuring tools and the projection group are
    // enabled or disabled together.
    const bool tools = strip_tools_enabled(workstation);
    row.enabled_scope(tools,
                      [&](ui::Region& group) { show_tool_buttons(workstation, group, palette, english); });
    strip_divider(row, palette);
    // When space is short the mode controls move into a popup, while the measuring tools stay in
    // the row. The button lies outside the enabled scope, so it opens even before a volume has
    // loaded.
    if (width == StripWidth::Narrow) {
      const ui::Response more = theme::toolbar_button(
          row, palette, theme::Icon::More, pick(english, "更多", "More"), theme::ButtonKind::Ghost, true);
      // In MPR mode the projection menu sets its own width.
      const float menu_width = workstation.mode == WorkstationMode::Compare ? layout_menu_width : 0;
      ui::popup_below(row, more, theme::attached_popup_id(more.id), {.min_width = menu_width},
                      [&](ui::Region& menu) { show_layout_menu(workstation, menu, palette, english); });
    } else if (workstation.mode == WorkstationMode::Compare) {
      show_pane_count_control(workstation, row, palette,
                              {{{pick(english, "双窗", "2 panes"), std::nullopt},
                                {pick(english, "三窗", "3 panes"), std::nullopt},
                                {pick(english, "四窗", "4 panes"), std::nullopt}}});
      row.add_space(4);
      show_link_button(workstation, row, palette, english);
    } else {
      row.enabled_scope(tools, [&](ui::Region& group) {
        group.set_item_spacing_x(4);
        show_projection_and_slab(workstation, group, palette, english);
      });
    }
  }
  // Shared by all three modes. Only the Wide class passes true, so at 600 points the mode controls
  // are unfolded but the zoom group is still left out.
  row.right_to_left([&](ui::Region& right) {
    show_view_menu(workstation, right, palette, english, width == StripWidth::Wide);
  });
}

void show_tool_buttons(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                       bool english) {
  struct ToolButton {
    MeasureTool tool;
    theme::Icon icon;
    std::string_view chinese;
    std::string_view english;
    // Used for the tooltip only; changing the letter here does not change which key selects the
    // tool.
    std::string_view key;
  };
  static constexpr std::array<ToolButton, 3> buttons{{
      {MeasureTool::Locate, theme::Icon::Locate, "定位", "Locate", "V"},
      {MeasureTool::Length, theme::Icon::Length, "距离", "Length", "D"},
      {MeasureTool::EllipseRoi, theme::Icon::EllipseRoi, "椭圆 ROI", "Ellipse ROI", "E"},
  }};
  region.set_item_spacing_x(2);
  for (const ToolButton& button : buttons) {
    const std::string tooltip =
        fmt::format("{}    {}", pick(english, button.chinese, button.english), button.key);
    if (theme::icon_button(region, palette, button.icon, tooltip, workstation.tool == button.tool)
            .clicked()) {
      // Choosing a tool is not a toggle: clicking the selected one leaves it selected.
      // Measurements already drawn are not touched.
      workstation.tool = button.tool;
    }
  }
}

void show_projection_and_slab(Workstation& workstation, ui::Region& region,
                              const theme::ThemePalette& palette, bool english) {
  const ui::Response projection = theme::toolbar_button(
      region, palette, theme::Icon::None, projection_button_label(workstation.projection, workstation.slab),
      theme::ButtonKind::Ghost, true);
  projection.on_hover_text(pick(english, "投影方式与层厚", "Projection and slab"));
  ui::popup_below(region, projection, theme::attached_popup_id(projection.id), {},
                  [&](ui::Region& menu) { show_mpr_menu(workstation, menu, palette, english); });
  // The chip exists only while the plane is turned. Its click sets both angles to exactly zero,
  // the one state for which the label is empty, so the chip is gone the next time the row is
  // drawn.
  if (const auto label = oblique_chip_label(workstation.rotation, workstation.tilt)) {
    const ui::Response reset = theme::chip(region, palette, *label, true);
    reset.on_hover_text(pick(english, "点击复位斜切面", "Click to reset oblique axes"));
    if (reset.clicked()) {
      workstation.rotation = 0;
      workstation.tilt = 0;
    }
  }
}

void show_mpr_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                   bool english) {
  show_projection_menu(workstation, menu, palette, english);
}

void show_layout_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                      bool english) {
  // The same "More" button serves MPR and comparison mode, so the mode decides the contents. 3D
  // mode never gets here through the strip, since its branch draws no such button.
  if (workstation.mode != WorkstationMode::Compare) {
    show_projection_menu(workstation, menu, palette, english);
    return;
  }
  theme::section_header(menu, palette, pick(english, "视窗布局", "Layout"));
  // The same control as in the wider row with shorter captions, so "2" still means the main pane
  // and one comparison slot.
  show_pane_count_control(workstation, menu, palette,
                          {{{pick(english, "双窗", "2"), std::nullopt},
                            {pick(english, "三窗", "3"), std::nullopt},
                            {pick(english, "四窗", "4"), std::nullopt}}});
  theme::separator_line(menu, palette);
  theme::section_header(menu, palette, pick(english, "联动", "Linking"));
  show_link_options(workstation, menu, palette, english);
}

void show_linking_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                       bool english) {
  theme::section_header(menu, palette, pick(english, "视窗联动", "Linking"));
  // The narrow strip's popup shows these same options under its layout section, so a change to
  // them reaches both places.
  show_link_options(workstation, menu, palette, english);
}

void show_orientation_menu(Workstation& workstation, ui::Region& menu, const theme::ThemePalette& palette,
                           bool english) {
  show_orientation_buttons(workstation, menu, palette, english);
}

void show_view_menu(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                    bool english, bool wide) {
  region.set_item_spacing_x(4);
  const ui::Response reset =
      theme::toolbar_button(region, palette, theme::Icon::None, pick(english, "复位视图", "Reset view"),
                            theme::ButtonKind::Ghost, false);
  reset.on_hover_text(pick(english, "复位缩放、平移与角度    F", "Reset zoom, pan and axes    F"));
  if (reset.clicked()) {
    // Goes through the key handler, like the zoom buttons, so that a click and the F key reset the
    // same things.
    handle_workstation_keys(workstation, {.reset = true});
  }
  const bool three_d = workstation.mode == WorkstationMode::ThreeD;
  // The working pane is null when the active comparison slot is empty, so that is tested before
  // its volume. Until the volume has arrived there is no zoom group.
  if (const WorkstationPane* zoomed = working_pane(workstation);
      wide && zoomed != nullptr && zoomed->volume) {
    // 3D has a zoom of its own: with the pane at 1 and zoom_3d at 1.5, the 3D view shows the
    // latter. Whether the group appears still depends on the main pane's volume.
    show_zoom_group(workstation, region, palette, english, three_d ? workstation.zoom_3d : zoomed->zoom);
  }
  // Measurements and the phase curve are not offered in 3D, even if the panes still hold an
  // ellipse from another mode.
  if (three_d) {
    return;
  }
  if (has_measurement(workstation)) {
    strip_divider(region, palette);
    if (theme::toolbar_button(region, palette, theme::Icon::None,
                              pick(english, "清除测量", "Clear measurement"), theme::ButtonKind::Ghost, false)
            .clicked()) {
      // This runs before the phase-curve test below, so a click also withdraws the curve button in
      // the same pass.
      clear_measurements(workstation);
    }
  }
  if (phase_curve_offered(workstation)) {
    // While a job is held the button stays visible but disabled, so a second job cannot be started
    // from here over the first.
    region.enabled_scope(!workstation.phase_job, [&](ui::Region& group) {
      if (show_phase_curve_button(group, palette, english).clicked()) {
        start_phase_curve_job(workstation);
      }
    });
  }
}

// Only draws the button and reports its response; the caller decides when it is enabled and starts
// the job.
ui::Response show_phase_curve_button(ui::Region& region, const theme::ThemePalette& palette, bool english) {
  return theme::toolbar_button(region, palette, theme::Icon::None, pick(english, "时相曲线", "Phase curve"),
                               theme::ButtonKind::Ghost, false);
}

}  // namespace corvane::workstation
