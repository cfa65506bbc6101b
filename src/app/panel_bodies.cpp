// The workstation strip's body: the workstation's strip controls; the frame loop draws the strip's panel at
// its height and fill around it.
#include "app/panel_bodies.h"

#include "workstation/strip.h"

namespace corvane::app {

void workstation_strip_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette) {
  if (app.workstation) {
    workstation::show_workstation_strip(*app.workstation, area, palette, app.english);
  }
}

}  // namespace corvane::app
