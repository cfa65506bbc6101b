// The one application object: everything the window shows and the services it works through (loader, GPU,
// open dialogs, settings folder), with the initial values of a fresh start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/documents.h"
#include "app/loader_link.h"
#include "app/open_dialog.h"
#include "app/texture_factory.h"
#include "app/view_geometry.h"
#include "app/workstation_link.h"
#include "error.h"
#include "source/requests.h"
#include "workstation/cine.h"
#include "workstation/state.h"

namespace corvane::app {

using Clock = std::chrono::steady_clock;

// The notice over the view: a status text and when it was raised.
struct Toast {
  std::string text;
  Clock::time_point shown;
};

using VolumeRendererFactory = std::function<Result<std::shared_ptr<workstation::VolumeUploader>>()>;

// What the application works through; made by the window shell, replaced by stand-ins in tests.
struct AppServices {
  std::unique_ptr<LoaderLink> loader;
  // The device and the "DICOM view" pipeline's layout, behind the texture interface.
  std::unique_ptr<TextureFactory> gpu;
  std::unique_ptr<OpenDialog> dialogs;
  // None: nothing is read or written.
  std::optional<std::filesystem::path> settings_folder;
  // Builds the reslicing renderer a new workstation draws and uploads its volumes with; none: the
  // workstation modes stay closed.
  VolumeRendererFactory volume_renderer;
  // What the workstation's jobs start with.
  workstation::JobServices jobs;
};

struct ViewerApp {
  // "corvane logo", drawn on the start page.
  TextureHandle logo_texture;
  // The open path's byte size when it names a regular file.
  std::optional<std::uint64_t> file_size;
  // The image pixel under the pointer.
  std::optional<std::pair<double, double>> hover_position;
  std::optional<workstation::Workstation> workstation;
  VolumeRendererFactory volume_renderer;
  workstation::JobServices jobs;
  std::unique_ptr<LoaderLink> loader;
  OpenDocument document{EmptyDocument{}};
  std::unique_ptr<TextureFactory> gpu;
  // Newest first, at most kRecentLimit.
  std::vector<std::filesystem::path> recent;
  // The status message as formatted in the last frame.
  std::string last_status_text;
  // The path last given to open_path.
  std::optional<std::filesystem::path> current_path;
  std::optional<Toast> toast;
  workstation::PlaybackSettings playback;
  std::uint64_t pixel_grid_preset = 2;
  std::uint64_t physical_grid_preset = 2;
  bool grid_shown = false;
  ViewTransform view;
  source::RequestStamp stamp;
  std::optional<Error> status;
  // Touchpad remainder of the status bar's frame slider.
  float slider_wheel_accumulator = 0;
  bool workstation_shown = false;
  // The open path named a folder when it was opened.
  bool path_is_folder = false;
  // A request is in flight; the busy strip is shown.
  bool loading = false;
  // When the status bar first saw the request in flight (none while nothing loads).
  std::optional<Clock::time_point> loading_since;
  bool info_panel = true;
  bool dark = true;
  bool english = false;
  bool navigator_collapsed = false;
  // The mouse wheel zooms instead of stepping frames.
  bool wheel_zoom_mode = false;
  ViewCommand pending_view_command = ViewCommand::None;

  std::unique_ptr<OpenDialog> dialogs;
  std::optional<std::filesystem::path> settings_folder;
};

// The application of a fresh start: the logo from the embedded icon, the recent list and the wheel mode from
// the settings folder, and the start path opened when there is one.
std::unique_ptr<ViewerApp> make_viewer_app(AppServices services, std::span<const std::uint8_t> icon_png,
                                           std::optional<std::filesystem::path> start_path);

}  // namespace corvane::app
