// The steps of a start, in their order, and the shell's frame object over the application.
#include "app/create_app.h"

#include <imgui.h>

#include <utility>

#include "app/gpu_textures.h"
#include "app/icon.h"
#include "app/update_frame.h"
#include "platform/settings_folder.h"
#include "source/loader.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "workstation/reslice.h"

namespace corvane::app {

namespace {

// The desktop's dialogs run inside a frame, and the window sees no key releases while one is open: the
// keys held when it opened (Ctrl and O among them) are let go once it has closed.
class ModalOpenDialog final : public OpenDialog {
 public:
  explicit ModalOpenDialog(std::unique_ptr<OpenDialog> dialog) : dialog_(std::move(dialog)) {}
  std::optional<std::filesystem::path> run(const OpenDialogRequest& request) override {
    auto chosen = dialog_->run(request);
    ImGui::GetIO().ClearInputKeys();
    return chosen;
  }

 private:
  std::unique_ptr<OpenDialog> dialog_;
};

class ViewerFrame final : public ShellFrame {
 public:
  ViewerFrame(ui::Context& ui, std::unique_ptr<ViewerApp> app) : ui_(ui), app_(std::move(app)) {}
  void update(const ui::FrameInput& input) override { update_frame(*app_, ui_, input); }

 private:
  ui::Context& ui_;
  std::unique_ptr<ViewerApp> app_;
};

}  // namespace

Result<AppServices> program_services(const ShellContext& context) {
  // the shell always runs with its GPU renderer; nothing can be drawn without one
  if (!context.render.renderer) {
    return fail(LocalizedText::localized("需要 GPU 渲染器", "The GPU renderer is required"));
  }
  const platform::gui::RenderState render = context.render;

  auto loader = source::spawn_loader(context.repaint);
  if (!loader) {
    return fail(std::move(loader.error()));
  }
  auto pipeline = render::create_dicom_view_pipeline(render.device, render.renderer, render.target_is_srgb);
  if (!pipeline) {
    return fail(std::move(pipeline.error()));
  }

  AppServices services;
  services.loader = loader_link(std::move(*loader));
  services.gpu = gpu_texture_factory(render, std::move(*pipeline));
  services.dialogs = std::make_unique<ModalOpenDialog>(native_open_dialog());
  services.settings_folder = platform::settings_folder();
  services.volume_renderer = [render]() -> Result<std::shared_ptr<workstation::VolumeUploader>> {
    auto renderer = workstation::create_reslice_pipeline(render);
    if (!renderer) {
      return fail(std::move(renderer.error()));
    }
    return std::shared_ptr<workstation::VolumeUploader>(std::move(*renderer));
  };
  services.jobs = workstation::program_job_services(context.repaint);
  return services;
}

Result<std::unique_ptr<ShellFrame>> create_app(const ShellContext& context,
                                               std::optional<std::filesystem::path> start_path) {
  theme::install_fonts(context.ui);
  theme::apply_theme(context.ui, true);
  auto services = program_services(context);
  if (!services) {
    return fail(std::move(services.error()));
  }
  auto app = make_viewer_app(std::move(*services), app_icon_png(), std::move(start_path));
  return std::unique_ptr<ShellFrame>(std::make_unique<ViewerFrame>(context.ui, std::move(app)));
}

}  // namespace corvane::app
