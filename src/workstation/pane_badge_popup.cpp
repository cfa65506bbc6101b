// The popup under a comparison pane's badge: the study's series list, scrolled beyond 360 points, whose
// choice closes the popup.
#include "workstation/pane_badge_popup.h"

#include "ui/area.h"
#include "ui/context.h"
#include "workstation/series_list.h"

namespace corvane::workstation {

void show_pane_badge_popup(std::optional<StackAddress>& chosen, ui::Region& region, Workstation& workstation,
                           const theme::ThemePalette& palette, bool english, std::uint64_t k) {
  ui::scroll_area(region, region.make_id("pane badge series", k), 360.0f, [&](ui::Region& list) {
    if (auto pick = show_series_list(workstation, list, palette, english, k)) {
      chosen = pick;
    }
  });
  if (chosen) {
    region.ctx().close_popup();
  }
}

}  // namespace corvane::workstation
