// The link toggles, the projection menu and the orientation presets.
#include "workstation/view_options.h"

#include <fmt/format.h>

#include "localized_text.h"
#include "theme/rows.h"
#include "theme/sliders.h"
#include "ui/context.h"
#include "workstation/navigation.h"

namespace corvane::workstation {

namespace {

// Draws option rows and writes the user's choices straight into the shared Workstation. The row
// calls draw and report a click or change in the same call, so the code after each one reacts at
// once and keeps no state here. The projection table supplies both the menu rows and the text that
// projection_choice_text returns.
constexpr float projection_menu_width = 260;
constexpr float orientation_menu_width = 150;

struct ProjectionName {
  ProjectionMode mode;
  std::string_view short_name;
  std::string_view chinese;
  std::string_view english;
};
// Entries must stand in the numeric order of ProjectionMode, because projection_choice_text uses
// the mode's value as the index.
constexpr std::array<ProjectionName, 4> projection_names = {{
    {ProjectionMode::Mpr, "MPR", "单层重建", "Single slice"},
    {ProjectionMode::Mip, "MIP", "最大密度投影", "Maximum intensity"},
    {ProjectionMode::MinIp, "MinIP", "最小密度投影", "Minimum intensity"},
    {ProjectionMode::Avg, "Avg", "平均密度投影", "Average intensity"},
}};

const ProjectionName& projection_name(ProjectionMode mode) {
  const auto index = static_cast<std::size_t>(mode);
  return projection_names[index < projection_names.size() ? index : 0];
}

}  // namespace

void show_link_options(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                       bool english) {
  struct Link {
    // A pointer to member lets one loop reach a different flag of workstation.links for each row.
    bool PaneLinks::*flag;
    std::string_view chinese;
    std::string_view english;
  };
  static constexpr std::array<Link, 4> links = {{
      {&PaneLinks::position, "空间位置", "Patient position"},
      {&PaneLinks::zoom, "缩放", "Zoom"},
      {&PaneLinks::pan, "平移", "Pan"},
      {&PaneLinks::window, "窗宽窗位", "Window"},
  }};
  for (const Link& link : links) {
    if (theme::toggle_row(region, palette, workstation.links.*link.flag,
                          pick(english, link.chinese, link.english))
            .changed) {
      sync_linked_panes(workstation, 0);
    }
  }
}

std::string_view projection_short_name(ProjectionMode mode) {
  return projection_name(mode).short_name;
}

std::string projection_choice_text(ProjectionMode mode, bool english) {
  const ProjectionName& name = projection_name(mode);
  return fmt::format("{}   {}", name.short_name, pick(english, name.chinese, name.english));
}

void show_projection_menu(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                          bool english) {
  region.reserve_width(projection_menu_width);
  for (const ProjectionName& name : projection_names) {
    if (theme::choice_row(region, palette, workstation.projection == name.mode,
                          projection_choice_text(name.mode, english))
            .clicked()) {
      workstation.projection = name.mode;
    }
  }
  if (workstation.projection != ProjectionMode::Mpr) {
    theme::separator_line(region, palette);
    theme::slider_row(region, palette, theme::slab_row, english, workstation.slab);
  }
}

void show_orientation_buttons(Workstation& workstation, ui::Region& region,
                              const theme::ThemePalette& palette, bool english) {
  region.reserve_width(orientation_menu_width);
  for (const OrientationPreset& preset : orientation_presets) {
    if (theme::menu_row(region, palette, theme::Icon::None, pick(english, preset.chinese, preset.english), {})
            .clicked()) {
      workstation.yaw = preset.yaw;
      workstation.pitch = preset.pitch;
      region.ctx().close_popup();
    }
  }
}

}  // namespace corvane::workstation
