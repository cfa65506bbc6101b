// The frame loop: it decides when a frame is due, lets the toolkit context, the application and the
// renderer build and paint it, and otherwise sleeps in the window's wait for events.
#include "app/shell.h"

#include <algorithm>

#include "platform/gui/file_dialog.h"
#include "source/repaint.h"

namespace corvane::app {

namespace {

using Clock = platform::gui::RepaintScheduler::Clock;

// The canvas behind everything, #161616.
constexpr float kCanvas = 0x16 / 255.0f;

}  // namespace

Result<std::unique_ptr<ShellSession>> ShellSession::open(const platform::gui::WindowOptions& options) {
  std::unique_ptr<ShellSession> session(new ShellSession());
  auto window = platform::gui::ShellWindow::open(options);
  if (!window) {
    return fail(std::move(window.error()));
  }
  session->window_ = std::move(*window);
  auto device = platform::gui::GpuDevice::open_current();
  if (!device) {
    return fail(std::move(device.error()));
  }
  session->device_ = *device;
  auto renderer = platform::gui::UiRenderer::create();
  if (!renderer) {
    return fail(std::move(renderer.error()));
  }
  session->renderer_ = std::move(*renderer);
  session->scheduler_ = std::make_shared<platform::gui::RepaintScheduler>(platform::gui::wake_shell);

  ui::ContextHooks& hooks = session->ui_.hooks();
  hooks.request_repaint = [scheduler = session->scheduler_](double delay) {
    scheduler->request_after(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)));
  };
  hooks.font_texture_changed = [renderer = session->renderer_.get()] { renderer->rebuild_font_texture(); };
  hooks.system_theme = [window = session->window_.get()](bool dark) { window->set_theme_variant(dark); };
  return session;
}

ShellSession::~ShellSession() {
  ui_.hooks() = ui::ContextHooks{};
}

void ShellSession::draw(ShellFrame& frame, const ui::FrameInput& input) {
  ui_.prepare_frame();
  renderer_->new_frame();
  window_->begin_frame();
  ImGui::NewFrame();
  ui_.begin_frame(input);
  frame.update(input);
  ui_.end_frame();
  window_->show_crosshair(ui_.wanted_cursor() == ui::CursorIcon::Crosshair);
  ImGui::Render();
  window_->clear(kCanvas, kCanvas, kCanvas);
  renderer_->render(ImGui::GetDrawData());
  window_->present();
}

namespace {

void run_loop(ShellSession& session, ShellFrame& frame) {
  platform::gui::ShellWindow& window = session.window();
  platform::gui::RepaintScheduler& scheduler = *session.scheduler();
  Clock::time_point last_frame{};
  bool extra_frame = true;  // the first frame
  while (!window.close_requested()) {
    std::optional<Clock::time_point> due = scheduler.deadline();
    if (extra_frame || window.input_pending()) {
      due = Clock::now();
    }
    if (due) {
      due = std::max(*due, last_frame + kMinFrameInterval);
    }
    window.wait(due);
    if (window.close_requested()) {
      break;
    }
    const Clock::time_point now = Clock::now();
    if (now < last_frame + kMinFrameInterval) {
      continue;
    }
    const bool input = window.input_pending();
    const bool repaint_due = scheduler.take_due(now);
    if (!input && !extra_frame && !repaint_due) {
      continue;
    }
    // the toolkit settles hover and release states one frame after the input that changed them
    extra_frame = input;
    last_frame = now;
    session.draw(frame, window.take_input());
  }
}

}  // namespace

Result<void> run_shell(const platform::gui::WindowOptions& options, const CreateApp& create_app) {
  auto session = ShellSession::open(options);
  if (!session) {
    return fail(std::move(session.error()));
  }
  const std::shared_ptr<platform::gui::RepaintScheduler>& scheduler = (*session)->scheduler();
  auto repaint = std::make_shared<source::RepaintHandle>([scheduler] { scheduler->request(); });
  Result<void> result;
  {
    auto frame = create_app(ShellContext{(*session)->ui(), (*session)->render_state(), repaint, scheduler});
    if (frame) {
      run_loop(**session, **frame);
    } else {
      result = fail(std::move(frame.error()));
    }
    repaint->disable();
    scheduler->disable();
    // the application and its GPU objects go here, while the GPU context is still current
  }
  platform::remove_dialog_files();
  return result;
}

}  // namespace corvane::app
