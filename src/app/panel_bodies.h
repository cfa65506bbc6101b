// What each panel of the window runs inside its frame, and what it hands back to the frame loop. The top
// bar, the workstation strip, the status bar and the properties panel are plain bodies here for now; the
// central panel's body shows what is open: a slide's overview, an associated image, a DICOM frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/open_road.h"
#include "app/viewer_app.h"
#include "theme/palette.h"
#include "ui/geometry.h"
#include "ui/region.h"

namespace corvane::app {

struct TopPanelChoice {
  // The theme button was pressed: the frame loop flips the theme.
  bool theme_changed = false;
  std::optional<FileAction> file_action;
};

// What the side panel asks to be shown of a slide: an associated image by name, or the slide (none).
struct AssociatedChoice {
  std::optional<std::string> name;
};

struct SidePanelChoice {
  // A stack chosen in the list: shown from frame 0 as a fresh stack.
  std::optional<StackAddress> stack_pick;
  std::optional<AssociatedChoice> associated;
};

TopPanelChoice top_panel_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette);
void workstation_strip_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette);
void bottom_panel_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette);
SidePanelChoice properties_side_panel_body(ui::Region& area, ViewerApp& app,
                                           const theme::ThemePalette& palette);
// A file action chosen in the panel goes into `action`; frames stepped in it are added to `frame_steps`.
void central_panel_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette,
                        std::optional<FileAction>& action, std::int32_t& frame_steps);

// The largest rectangle of a width × height picture's proportions inside `view`, centred; none for a
// picture or a view without area.
std::optional<ui::Rect> fit_picture(const ui::Rect& view, double width, double height);

}  // namespace corvane::app
