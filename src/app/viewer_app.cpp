// Building the application object in the order of a start: the time, the logo, the settings, then the start
// path.
#include "app/viewer_app.h"

#include "app/logo.h"
#include "app/open_road.h"
#include "app/settings.h"

namespace corvane::app {

// Assembles the application object and returns it ready to draw. The services are moved in first,
// because the later steps work through the app's own copies: the logo upload uses its GPU and both
// settings loads use its folder.
std::unique_ptr<ViewerApp> make_viewer_app(AppServices services, std::span<const std::uint8_t> icon_png,
                                           std::optional<std::filesystem::path> start_path) {
  const Clock::time_point started = Clock::now();
  auto app = std::make_unique<ViewerApp>();
  app->loader = std::move(services.loader);
  app->gpu = std::move(services.gpu);
  app->dialogs = std::move(services.dialogs);
  app->settings_folder = std::move(services.settings_folder);
  app->volume_renderer = std::move(services.volume_renderer);
  app->jobs = std::move(services.jobs);
  app->playback = workstation::default_playback_settings(started);

  const RgbaBuffer logo = logo_picture(icon_png);
  // A failed upload does not stop the start; the logo handle just keeps its initial value.
  if (auto texture = app->gpu->create_texture("corvane logo", logo.width, logo.height, logo.data,
                                              TextureFilter::Linear)) {
    app->logo_texture = std::move(*texture);
  }
  app->recent = load_recent(app->settings_folder);
  app->wheel_zoom_mode = load_wheel_mode(app->settings_folder);
  // Runs last, so that no assignment above can overwrite what opening the path changes in the app.
  if (start_path) {
    open_path(*app, std::move(*start_path));
  }
  return app;
}

}  // namespace corvane::app
