// The per-frame update of the application: the frame's steps before the panels, then the five panels of
// the window, top to bottom and right to left, each handed this frame's palette, with the choices they
// return applied after each of them.
#pragma once

#include <cstdint>
#include <optional>

#include "app/panel_bodies.h"
#include "app/properties_panel.h"
#include "app/top_bar.h"
#include "app/viewer_app.h"
#include "theme/palette.h"
#include "ui/context.h"
#include "ui/frame_input.h"
#include "ui/panels.h"

namespace corvane::app {

// Margins and fills of the side and central panels in the dark (true) or light theme.
ui::SidePanelOptions side_panel_options(bool dark);
ui::PanelFrame central_panel_frame(bool dark);

// Runs between the toolkit context's begin and end of the frame.
void update_frame(ViewerApp& app, ui::Context& ui, const ui::FrameInput& input);

// After the top panel: a theme flipped there is applied to the toolkit at once, and a file action dispatched.
void apply_top_panel_choice(ViewerApp& app, ui::Context& ui, const TopBarChoices& choice);
// After the side panel: a stack pick selects its frame 0 afresh; an associated image choice for a slide
// shows that image or the slide itself.
void apply_side_panel_choice(ViewerApp& app, const PropertiesChoices& choice);
// After the central panel: frames stepped, then a file action dispatched.
void apply_central_panel_choice(ViewerApp& app, const std::optional<FileAction>& action,
                                std::int32_t frame_steps);

}  // namespace corvane::app
