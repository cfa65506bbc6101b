// The frame's steps before the panels, in their order.
#include "app/frame_loop.h"

#include "app/loader_events.h"
#include "app/open_road.h"
#include "app/shortcuts.h"
#include "app/status.h"
#include "workstation/jobs.h"

namespace corvane::app {

namespace {

// Runs the work that comes before the panels and turns key presses into changes of the
// application's state. Loader events go first, so the status, a dropped file and the shortcuts act
// on the document those events left. Of the shortcuts, a few act on the open document or study,
// and the rest go either to the workstation or to the ordinary view.
void apply_view_shortcuts(ViewerApp& app, const ViewShortcuts& keys) {
  if (keys.grid) {
    const auto* slide = std::get_if<SlideDocument>(&app.document);
    if (slide != nullptr && !slide->associated_name) {
      app.grid_shown = !app.grid_shown;
    }
  }
  if (keys.fit) {
    app.view.fit = true;
  }
  if (keys.zoom_in) {
    app.pending_view_command = ViewCommand::ZoomIn;
  }
  // Tested after zoom in, so with both keys in one frame zoom out replaces the pending command.
  if (keys.zoom_out) {
    app.pending_view_command = ViewCommand::ZoomOut;
  }
  if (keys.next) {
    step_dicom_instance(app, 1);
  }
  if (keys.previous) {
    step_dicom_instance(app, -1);
  }
}

}  // namespace

void apply_shortcuts(ViewerApp& app, const ui::FrameInput& input, bool keyboard_free) {
  if (!keyboard_free) {
    return;
  }
  const AppShortcuts keys = read_app_shortcuts(input);
  if (keys.open) {
    show_open_dialog(app, keys.shift);
  }
  if (keys.info && !std::holds_alternative<EmptyDocument>(app.document)) {
    app.info_panel = !app.info_panel;
  }
  if (std::holds_alternative<StudyDocument>(app.document)) {
    // Escape leads back to the original view only while the workstation is shown; the chain makes
    // at most one switch a frame.
    if (keys.key_1 || (keys.escape && app.workstation_shown)) {
      switch_study_view(app, kStudyViewOriginal);
    } else if (keys.key_2) {
      switch_study_view(app, kStudyViewMpr);
    } else if (keys.key_3) {
      switch_study_view(app, kStudyViewCompare);
    } else if (keys.key_4) {
      switch_study_view(app, kStudyViewVolume);
    }
  }
  // Read after the study keys, so a switch made above already decides who gets the remaining keys.
  if (app.workstation_shown) {
    if (app.workstation) {
      workstation::handle_workstation_keys(
          *app.workstation, workstation::read_workstation_keys(workstation_key_presses(input)));
    }
  } else {
    apply_view_shortcuts(app, read_view_shortcuts(input));
  }
}

void begin_frame(ViewerApp& app, const ui::FrameInput& input, bool keyboard_free, Clock::time_point now) {
  drain_loader(app);
  refresh_status(app, now);
  if (auto path = dropped_path(input)) {
    open_path(app, std::move(*path));
  }
  if (app.workstation) {
    workstation::poll_workstation_jobs(*app.workstation);
  }
  apply_shortcuts(app, input, keyboard_free);
}

}  // namespace corvane::app
