// What the side panel and the top bar hand back to the frame loop, and the workstation strip's body. The
// panels themselves are the top bar, status bar, properties panel and central view of their own modules.
#pragma once

#include <optional>
#include <string>

#include "app/open_road.h"
#include "app/viewer_app.h"
#include "theme/palette.h"
#include "ui/region.h"

namespace corvane::app {

struct TopPanelChoice {
  // The theme button flipped the theme flag this frame: the frame loop applies the theme.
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

// The strip's content while the workstation is shown; its controls belong to the workstation's panels.
void workstation_strip_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette);

}  // namespace corvane::app
