// The frame in its order: loader events, status and toast, a dropped file, workstation jobs and shortcuts;
// the palette of the theme in use; the top panel, the workstation strip while it is shown, the bottom
// panel, the side panel while something is open and the info panel is on, and the central panel last.
#include "app/update_frame.h"

#include "app/central_view.h"
#include "app/frame_loop.h"
#include "app/properties_panel.h"
#include "app/status_bar.h"
#include "app/top_bar.h"
#include "theme/theme.h"

namespace corvane::app {

namespace {

constexpr ui::Color32 kBarFillDark = ui::Color32::rgb(0x222222);

}  // namespace

ui::SidePanelOptions side_panel_options(bool dark) {
  ui::SidePanelOptions options;
  options.default_width = 288;
  options.min_width = 240;
  options.max_width = 380;
  options.resizable = true;
  options.frame = {{16, 14, 6, 12}, dark ? kBarFillDark : ui::Color32::rgb(0xFFFFFF)};
  return options;
}

ui::PanelFrame central_panel_frame(bool dark) {
  return {{}, dark ? ui::Color32::rgb(0x161616) : ui::Color32::rgb(0xEAEAEA)};
}

void apply_top_panel_choice(ViewerApp& app, ui::Context& ui, const TopBarChoices& choice) {
  if (choice.theme_changed) {
    theme::apply_theme(ui, app.dark);
  }
  if (choice.file_action) {
    dispatch_file_action(app, *choice.file_action);
  }
}

void apply_side_panel_choice(ViewerApp& app, const PropertiesChoices& choice) {
  if (choice.stack_pick) {
    select_dicom_instance(app, *choice.stack_pick, 0, true);
  }
  if (choice.image) {
    choose_associated_image(app, choice.image->name);
  }
}

void apply_central_panel_choice(ViewerApp& app, const std::optional<FileAction>& action,
                                std::int32_t frame_steps) {
  if (frame_steps != 0) {
    step_dicom_instance(app, frame_steps);
  }
  if (action) {
    dispatch_file_action(app, *action);
  }
}

void update_frame(ViewerApp& app, ui::Context& ui, const ui::FrameInput& input) {
  begin_frame(app, input, ui.keyboard_free(), Clock::now());

  // this frame's palette: every panel and widget below draws with it
  const theme::ThemePalette palette = theme::palette(app.dark);

  apply_top_panel_choice(app, ui, show_top_bar(ui, app, palette));

  if (app.workstation_shown && app.workstation) {
    show_workstation_strip_panel(ui, palette,
                                 [&](ui::Region& area) { workstation_strip_body(area, app, palette); });
  }

  show_bottom_bar(ui, app, palette, Clock::now());

  PropertiesChoices side;
  const bool side_shown = !std::holds_alternative<EmptyDocument>(app.document) && app.info_panel;
  ui::side_panel(ui, "properties panel", side_shown, side_panel_options(palette.dark),
                 [&](ui::Region& area) { side = properties_side_panel_body(area, app, palette); });
  apply_side_panel_choice(app, side);

  std::optional<FileAction> action;
  std::int32_t frame_steps = 0;
  ui::central_panel(ui, central_panel_frame(palette.dark),
                    [&](ui::Region& area) { show_central_panel(area, app, palette, action, frame_steps); });
  apply_central_panel_choice(app, action, frame_steps);
}

}  // namespace corvane::app
