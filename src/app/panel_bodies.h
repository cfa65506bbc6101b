// The workstation strip's body. The panels themselves are the top bar, status bar, properties panel and
// central view of their own modules.
#pragma once

#include "app/viewer_app.h"
#include "theme/palette.h"
#include "ui/region.h"

namespace corvane::app {

// The strip's content while the workstation is shown; its controls belong to the workstation's panels.
void workstation_strip_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette);

}  // namespace corvane::app
