// The popup under a comparison pane's badge: the study's series list in a scroll area, through which the
// pane's series is chosen.
#pragma once

#include <cstdint>
#include <optional>

#include "theme/palette.h"
#include "ui/region.h"
#include "workstation/state.h"

namespace corvane::workstation {

// The body of pane k's badge popup; a stack chosen in it goes into `chosen` and closes the popup.
void show_pane_badge_popup(std::optional<StackAddress>& chosen, ui::Region& region, Workstation& workstation,
                           const theme::ThemePalette& palette, bool english, std::uint64_t k);

}  // namespace corvane::workstation
