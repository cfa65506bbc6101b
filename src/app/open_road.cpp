// The open road and the navigation requests. Every request replaces the application's stamp, so the loader's
// answers to older requests are dropped when they arrive.
#include "app/open_road.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "app/settings.h"
#include "app/workstation_link.h"
#include "numeric.h"
#include "workstation/geometry.h"

namespace corvane::app {

namespace {

// The byte size of a regular file (links followed); none for folders and anything else.
std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path) {
  std::error_code error;
  // Errors come back as codes, so a missing or unreadable path ends as no size instead of an
  // exception.
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) {
    return std::nullopt;
  }
  // The file can vanish between the two calls, so the size has its own check; on failure the call
  // returns the largest value, which must not pass for a size.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    return std::nullopt;
  }
  return size;
}

// The slice of the main pane's cursor in its volume, rounded and held within the stack; 0 for a cursor that
// maps to no number.
std::uint64_t cursor_slice(const workstation::WorkstationPane& pane,
                           const workstation::StackGeometry& geometry) {
  // With no slices the upper bound below, slices − 1, would wrap round to a huge number.
  if (geometry.slices == 0) {
    return 0;
  }
  const float slice = workstation::patient_to_voxel(geometry, pane.cursor).z;
  // The sign is tested before the cast, because a negative number would turn into a huge unsigned
  // one. In a stack of 120 slices 47.6 gives 48, −3.2 gives 0 and 300 gives 119.
  const auto rounded = saturating_round<std::int64_t>(slice);
  return rounded <= 0 ? 0 : std::min(static_cast<std::uint64_t>(rounded), geometry.slices - 1);
}

// Hides the workstation and shows, in the 2D view, the main pane's stack at the slice of its cursor.
void back_to_2d_view(ViewerApp& app) {
  if (!app.workstation_shown) {
    return;
  }
  // The workstation is hidden and playback stopped before the checks below, so both happen even
  // when there is no volume to take a slice from; the 2D view then keeps its own frame.
  app.workstation_shown = false;
  app.playback.playing = false;
  const auto* study = std::get_if<StudyDocument>(&app.document);
  if (!app.workstation || study == nullptr || !app.workstation->main.volume ||
      !app.workstation->main.volume->volume) {
    return;
  }
  workstation::Workstation& station = *app.workstation;
  station.last_stack = station.main.stack;
  const std::uint64_t frame = cursor_slice(station.main, station.main.volume->volume->geometry);
  const StackAddress target = station.main.stack;
  // Another study, series or stack is opened as fresh. The same stack at another slice is
  // requested without a reset, which keeps its window, and a slice already on screen needs no
  // request.
  bool fresh = true;
  if (target.study == study->selection.study) {
    fresh = target.series != study->selection.series || target.stack != study->selection.stack;
    if (!fresh && study->frame_shown == frame) {
      return;
    }
  }
  select_dicom_instance(app, target, frame, fresh);
}

}  // namespace

void open_path(ViewerApp& app, std::optional<std::filesystem::path> path) {
  app.workstation.reset();
  app.workstation_shown = false;
  app.slider_wheel_accumulator = 0;
  app.playback = workstation::default_playback_settings(Clock::now());
  // The loader is told even when there is no path, so that closing also replaces the stamp and a
  // late answer for the old document is dropped.
  app.stamp = app.loader->request_open(path);
  app.document = EmptyDocument{};
  app.view = ViewTransform{};
  app.loading = path.has_value();
  // A folder has no size here, so a study opened from a folder leaves this empty.
  app.file_size = path ? regular_file_size(*path) : std::nullopt;
  std::error_code folder_error;
  app.path_is_folder = path && std::filesystem::is_directory(*path, folder_error);
  if (path) {
    // The path is remembered when it is requested, not when it has loaded, so one that later fails
    // to open is in the list too.
    remember_recent(app.recent, *path);
    save_recent(app.settings_folder, app.recent);
  }
  // The path is moved out here, so every line that reads it has to come earlier.
  app.current_path = std::move(path);
  app.status.reset();
  app.hover_position.reset();
}

void dispatch_file_action(ViewerApp& app, const FileAction& action) {
  if (std::holds_alternative<OpenFile>(action)) {
    show_open_dialog(app, false);
  } else if (std::holds_alternative<OpenFolder>(action)) {
    show_open_dialog(app, true);
  } else if (const auto* recent = std::get_if<OpenRecent>(&action)) {
    // open_path takes its path by value, so the copy stays valid while the recent list is being
    // rearranged.
    open_path(app, recent->path);
  } else if (std::holds_alternative<ClearRecent>(action)) {
    app.recent.clear();
    save_recent(app.settings_folder, app.recent);
  } else if (std::holds_alternative<CloseImage>(action)) {
    open_path(app, std::nullopt);
  }
}

void show_open_dialog(ViewerApp& app, bool folder) {
  if (!app.dialogs) {
    return;
  }
  auto chosen = app.dialogs->run(open_dialog_request(folder, app.english, app.current_path));
  if (chosen) {
    open_path(app, std::move(*chosen));
  }
}

void request_frame(ViewerApp& app, bool search_forward, const StackAddress& address, std::uint64_t frame) {
  app.stamp = app.loader->request_view(
      source::FrameRequest{search_forward, address.study, address.series, address.stack, frame});
  app.status.reset();
  app.loading = true;
}

void select_dicom_instance(ViewerApp& app, const StackAddress& address, std::uint64_t frame, bool fresh) {
  // Playback stops even when the checks below refuse the address.
  app.playback.playing = false;
  auto* study = std::get_if<StudyDocument>(&app.document);
  if (study == nullptr || !study->index) {
    return;
  }
  const dicom::DicomStack* stack = workstation::find_stack(*study->index, address);
  if (stack == nullptr || frame >= stack->frames.size()) {
    return;
  }
  bool search_forward = false;
  if (fresh) {
    clear_study_frame(*study);
    // The properties panel hides its windowing section while the function has this value.
    study->window.function = render::kNoVoiFunction;
    study->invert = false;
    study->wheel_accumulator = 0;
    app.view.fit = true;
    study->selection = address;
    study->frame = frame;
    search_forward = !stack->reference;
  } else if (study->selection == address) {
    study->frame = frame;
  }
  request_frame(app, search_forward, address, frame);
}

std::uint64_t stepped_frame(std::uint64_t frame, std::int64_t delta, std::uint64_t count) {
  if (count == 0) {
    return 0;
  }
  const std::uint64_t last = count - 1;
  const std::uint64_t current = std::min(frame, last);
  const std::uint64_t magnitude =
      delta < 0 ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
  return delta < 0 ? (current > magnitude ? current - magnitude : 0)
                   : current + std::min(magnitude, last - current);
}

void step_dicom_instance(ViewerApp& app, std::int32_t delta) {
  auto* study = std::get_if<StudyDocument>(&app.document);
  if (study == nullptr || !study->index) {
    return;
  }
  const dicom::DicomStack* stack = workstation::find_stack(*study->index, study->selection);
  if (stack == nullptr || stack->frames.empty()) {
    return;
  }
  const std::uint64_t target = stepped_frame(study->frame, delta, stack->frames.size());
  if (target == study->frame) {
    return;
  }
  app.playback.playing = false;
  study->frame = target;
  request_frame(app, false, study->selection, target);
}

void switch_study_view(ViewerApp& app, std::uint8_t mode) {
  if (mode == kStudyViewOriginal) {
    back_to_2d_view(app);
    return;
  }
  // Only these three numbers may reach the cast to a workstation mode further down.
  if (mode != kStudyViewMpr && mode != kStudyViewCompare && mode != kStudyViewVolume) {
    return;
  }
  auto* study = std::get_if<StudyDocument>(&app.document);
  if (study == nullptr || !study->index || !app.volume_renderer ||
      !workstation_mode_possible(study_modes(*study), mode)) {
    return;
  }
  app.playback.playing = false;
  // The frame on screen is preferred over the one asked for, which may still be loading.
  const std::uint64_t frame = study->frame_shown.value_or(study->frame);
  const auto station_mode = static_cast<workstation::WorkstationMode>(mode);
  // A workstation on the same index is reused. If it is showing, only its mode changes; if it was
  // hidden, it first takes over the stack and frame of the 2D view. Any other index needs a new
  // one.
  if (app.workstation && app.workstation->index == study->index) {
    if (app.workstation_shown) {
      workstation::set_workstation_mode(*app.workstation, station_mode);
    } else {
      workstation::show_stack_in_workstation(*app.workstation, study->selection, frame, station_mode);
    }
  } else {
    auto renderer = app.volume_renderer();
    // On failure only the status is set: the view on screen stays, and so does an older
    // workstation.
    if (!renderer) {
      app.status = std::move(renderer.error());
      return;
    }
    // Released first, because a plain assignment would build the new workstation while the old one
    // still exists.
    app.workstation.reset();
    app.workstation =
        workstation::open_workstation(std::move(*renderer), app.jobs, study->index, study->selection, frame);
    workstation::set_workstation_mode(*app.workstation, station_mode);
  }
  app.workstation_shown = true;
}

void choose_associated_image(ViewerApp& app, const std::optional<std::string>& name) {
  auto* slide = std::get_if<SlideDocument>(&app.document);
  if (slide == nullptr) {
    return;
  }
  // While something is loading even the current name is requested again.
  if (slide->associated_name == name && !app.loading) {
    return;
  }
  app.status.reset();
  app.loading = name.has_value();
  slide->associated_texture.reset();
  slide->associated_name = name;
  slide->last_tile_request.clear();
  // Until the view records a region again, the navigator draws no frame and takes no input.
  slide->visible_region.reset();
  app.view.fit = true;
  if (name) {
    app.stamp = app.loader->request_view(source::AssociatedRequest{*name});
  } else {
    app.stamp = app.loader->request_view(source::MainRequest{});
  }
}

}  // namespace corvane::app
