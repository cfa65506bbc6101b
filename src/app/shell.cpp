// The frame loop: it decides when a frame is due, lets the toolkit context, the application and the
// renderer build and paint it, and otherwise sleeps in the window's wait for events.
#include "app/shell.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "platform/gui/file_dialog.h"
#include "source/repaint.h"

namespace corvane::app {

namespace {

using Clock = platform::gui::RepaintScheduler::Clock;

// The canvas behind everything, #161616.
constexpr float kCanvas = 0x16 / 255.0f;

// What a frame drew: its vertices, indices and commands, without the addresses of paint callbacks (new
// objects every frame), so that a frame drawing the same as the one before has the same digest.
std::uint64_t draw_digest(const ImDrawData* data) {
  std::uint64_t digest = 0;
  const auto mix = [&digest](std::string_view bytes) {
    digest = (digest ^ std::hash<std::string_view>{}(bytes)) * 0x100000001B3ull;
  };
  const auto mix_value = [&mix](const auto& value) {
    mix({reinterpret_cast<const char*>(&value), sizeof(value)});
  };
  if (data == nullptr) {
    return digest;
  }
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    mix({reinterpret_cast<const char*>(list->VtxBuffer.Data),
         static_cast<std::size_t>(list->VtxBuffer.size_in_bytes())});
    mix({reinterpret_cast<const char*>(list->IdxBuffer.Data),
         static_cast<std::size_t>(list->IdxBuffer.size_in_bytes())});
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      mix_value(cmd.ClipRect);
      mix_value(cmd.TextureId);
      mix_value(cmd.ElemCount);
      mix_value(cmd.UserCallback != nullptr);
    }
  }
  return digest;
}

}  // namespace

bool FrameSettling::after_frame(const Drawn& frame) {
  const bool changed = frame.digest != last_digest_;
  last_digest_ = frame.digest;
  follow_ups_ = frame.follow_up ? follow_ups_ + 1 : 0;
  if (frame.input) {
    return true;
  }
  if (follow_ups_ >= kMaxFollowUps) {
    return false;
  }
  return frame.unsettled || (frame.follow_up && changed);
}

Result<std::unique_ptr<ShellSession>> ShellSession::open(const platform::gui::WindowOptions& options) {
  std::unique_ptr<ShellSession> session(new ShellSession());
  auto window = platform::gui::ShellWindow::open(options);
  if (!window) {
    return fail(std::move(window.error()));
  }
  session->window_ = std::move(*window);
  auto device = platform::gui::GpuDevice::open_current(session->window_->storage_thread());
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

std::uint64_t ShellSession::drawn_digest() const {
  return draw_digest(ImGui::GetDrawData());
}

namespace {

void run_loop(ShellSession& session, ShellFrame& frame) {
  platform::gui::ShellWindow& window = session.window();
  platform::gui::RepaintScheduler& scheduler = *session.scheduler();
  Clock::time_point last_frame{};
  FrameSettling settling;
  bool follow_up = true;  // the first frame
  while (!window.close_requested()) {
    std::optional<Clock::time_point> due = scheduler.deadline();
    if (follow_up || window.input_pending()) {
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
    if (!input && !follow_up && !repaint_due) {
      continue;
    }
    last_frame = now;
    session.draw(frame, window.take_input());
    const bool unsettled = session.ui().unsettled();
    // only a frame that may be followed, or is a follow-up itself, is compared with another: frames of an
    // animation or a stream skip the digest
    const std::uint64_t digest = input || follow_up || unsettled ? session.drawn_digest() : 0;
    follow_up = settling.after_frame({input, follow_up && !input && !repaint_due, unsettled, digest});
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
