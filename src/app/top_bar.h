// The top bar: the logo, the "Open" menu with the file actions, the switch between the 2D view and the
// workstation modes of a study, the theme, language and info-panel buttons, and the open file's name with its
// format badge; also the grid menu of the image view and the panel that hosts the workstation strip.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/open_road.h"
#include "app/viewer_app.h"
#include "dicom/scan.h"
#include "theme/controls.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "ui/context.h"
#include "ui/region.h"

namespace corvane::app {

inline constexpr float top_bar_height = 44;
inline constexpr float workstation_strip_height = 36;

// One line of the File menu.
struct FileMenuLine {
  enum class Kind : std::uint8_t { Row, Separator, RecentHeading };
  Kind kind = Kind::Row;
  theme::Icon icon = theme::Icon::None;
  std::string label;
  // The right column: a shortcut or the entry's folder.
  std::string detail;
  // Empty: no tooltip.
  std::string tooltip;
  std::optional<FileAction> action;
};
// The File menu for a recent list and whether a path is open or opening.
std::vector<FileMenuLine> file_menu_lines(std::span<const std::filesystem::path> recent, bool current_path,
                                          bool english);

// The view switch of a study: Original, MPR, Compare and 3D, each disabled with its reason when the selected
// stack does not allow it.
std::array<theme::SegmentItem, 4> view_switch_items(const StudyModes& modes, bool english);
// The `switch_study_view` code of each segment.
inline constexpr std::array<std::uint8_t, 4> view_switch_codes = {kStudyViewOriginal, kStudyViewMpr,
                                                                  kStudyViewCompare, kStudyViewVolume};
// The segment shown selected: the workstation's mode + 1 while it is shown, else Original.
std::size_t view_switch_selected(const ViewerApp& app);

// The badge beside the file name: "DICOM" for a study or a folder, else the extension in upper case; none
// without an extension.
std::optional<std::string> file_badge_text(const std::filesystem::path& path, bool dicom);
// The room for the name and badge between the two parts of the bar; none below 80 points.
std::optional<float> file_name_room(float left_end, float right_start);
// The left edge of a name group `total` wide: centred on the bar when it fits, else against the nearer
// limit.
float file_name_left(float bar_center, float left_end, float right_start, float total);

// What the top bar hands back to the frame loop.
struct TopBarChoices {
  std::optional<FileAction> file_action;
  // The theme button flipped the theme flag this frame: the frame loop applies the theme.
  bool theme_changed = false;
};

// The top panel. Performs a view switch itself.
TopBarChoices show_top_bar(ui::Context& ctx, ViewerApp& app, const theme::ThemePalette& palette);

// The File menu; a chosen action goes into `action` and closes the menu.
void show_file_menu(ui::Region& menu, std::optional<FileAction>& action, const ViewerApp& app,
                    const theme::ThemePalette& palette);

// The grid menu's presets: micrometres when the view has a physical pixel size, else pixels. A choice sets
// the preset, shows the grid and closes the menu.
void show_grid_menu(ui::Region& menu, ViewerApp& app, const theme::ThemePalette& palette, bool calibrated);

// The panel below the top bar that holds the workstation strip while the workstation is shown.
void show_workstation_strip_panel(ui::Context& ctx, const theme::ThemePalette& palette, ui::Body strip);

}  // namespace corvane::app
