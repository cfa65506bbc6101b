// Small option panels of the workstation shared by the strip, its menus and the series panel: the
// comparison links, the projection choice with its slab, and the 3D camera's orientation presets.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "theme/palette.h"
#include "ui/region.h"
#include "workstation/state.h"

namespace corvane::workstation {

// The four link toggles; a flipped one re-applies the links from the main pane at once.
void show_link_options(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                       bool english);

// "MPR   Single slice" and the other projection choices, then the slab slider for the slab projections.
void show_projection_menu(Workstation& workstation, ui::Region& region, const theme::ThemePalette& palette,
                          bool english);
// "MPR", "MIP", "MinIP" or "Avg".
std::string_view projection_short_name(ProjectionMode mode);
// A projection row's text: the short name, three spaces and the long name.
std::string projection_choice_text(ProjectionMode mode, bool english);

// A named camera direction of the 3D view, seen from that side of the patient. From above the camera
// turns half round with its pitch down, so the normal points to the feet, the front is up and the picture
// stays unmirrored.
struct OrientationPreset {
  std::string_view chinese;
  std::string_view english;
  float yaw = 0;
  float pitch = 0;
};
inline constexpr std::array<OrientationPreset, 5> orientation_presets = {{
    {"正面", "Anterior", 0, 0},
    {"左侧", "Left", 1.5707964f, 0},
    {"背面", "Posterior", 3.1415927f, 0},
    {"右侧", "Right", -1.5707964f, 0},
    {"顶面", "Superior", 3.1415927f, -1.55f},
}};

// The five orientation presets as menu rows; a click turns the camera and closes the menu.
void show_orientation_buttons(Workstation& workstation, ui::Region& region,
                              const theme::ThemePalette& palette, bool english);

}  // namespace corvane::workstation
