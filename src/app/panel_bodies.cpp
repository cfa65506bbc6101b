// The workstation strip's body, empty until the workstation's strip controls exist; the frame loop draws
// the strip's panel at its height and fill around it.
#include "app/panel_bodies.h"

namespace corvane::app {

void workstation_strip_body(ui::Region&, ViewerApp&, const theme::ThemePalette&) {}

}  // namespace corvane::app
