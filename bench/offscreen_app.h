// The viewer's whole frame offscreen for benchmarks, on the machine's OpenGL (llvmpipe here): the toolkit's
// frame around `update_frame` with a scripted pointer and wheel, painted and waited for, timed on the CPU
// and, where the driver has timer queries, on the GPU; and the application made on it with the running
// loader. Nothing is written into the settings folder.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/create_app.h"
#include "app/icon.h"
#include "app/update_frame.h"
#include "platform/gui/gpu_timer.h"
#include "platform/gui/headless_context.h"
#include "source/repaint.h"
#include "theme/fonts.h"
#include "theme/theme.h"

namespace corvane::bench {

inline constexpr std::uint32_t kWindowWidth = 1260;
inline constexpr std::uint32_t kWindowHeight = 820;

// What the user does during one frame.
struct PointerInput {
  std::optional<ImVec2> position;  // points; none: the pointer is outside the window
  bool primary_down = false;
  std::vector<ui::WheelEvent> wheel;
  std::vector<ui::KeyPress> keys;
};

// The cost of one frame in milliseconds: the interface thread's CPU time, the wall time from the frame's
// start until the GPU is done, of which the wait for the GPU after the frame was handed over, and the GPU's
// time on the frame's rendering by its timer query (none without timer queries).
struct FrameTimes {
  double cpu_ms = 0;
  double wall_ms = 0;
  double wait_ms = 0;
  std::optional<double> gpu_ms;
};

class OffscreenWindow {
 public:
  static std::unique_ptr<OffscreenWindow> open(std::string& error) {
    auto context = platform::gui::HeadlessContext::create();
    if (!context) {
      error = context.error().long_form();
      return nullptr;
    }
    // Texture storage made beside the frames, as the window's storage thread makes it.
    auto shared = context->share();
    auto storage = shared ? platform::gui::StorageThread::start(std::move(*shared)) : nullptr;
    auto target = platform::gui::OffscreenTarget::create(kWindowWidth, kWindowHeight, false);
    auto device = platform::gui::GpuDevice::open_current(storage);
    if (!target || !device) {
      error = "no OpenGL 4.3 context";
      return nullptr;
    }
    std::unique_ptr<OffscreenWindow> window(
        new OffscreenWindow(std::move(*context), std::move(*target), *device, std::move(storage)));
    auto renderer = platform::gui::UiRenderer::create();
    if (!renderer) {
      error = renderer.error().long_form();
      return nullptr;
    }
    window->renderer_ = std::move(*renderer);
    window->ui_.hooks().font_texture_changed = [renderer = window->renderer_.get()] {
      renderer->rebuild_font_texture();
    };
    if (auto timer = platform::gui::GpuTimer::create()) {
      window->timer_ = std::move(*timer);
    }
    theme::install_fonts(window->ui_);
    theme::apply_theme(window->ui_, true);
    return window;
  }

  ~OffscreenWindow() {
    if (storage_ != nullptr) {
      storage_->stop();
    }
  }
  OffscreenWindow(const OffscreenWindow&) = delete;
  OffscreenWindow& operator=(const OffscreenWindow&) = delete;

  // The application as the program makes it, on this window's GPU with the real loader.
  std::unique_ptr<app::ViewerApp> make_viewer(std::string& error) {
    auto services = app::program_services({ui_, {device_, {}, renderer_, false}, repaint_, nullptr});
    if (!services) {
      error = services.error().long_form();
      return nullptr;
    }
    services->settings_folder.reset();
    services->dialogs.reset();
    return app::make_viewer_app(std::move(*services), app::app_icon_png(), std::nullopt);
  }

  FrameTimes frame(app::ViewerApp& viewer, const PointerInput& pointer = {}) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ms();
    ui_.prepare_frame();
    renderer_->new_frame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pointer.position.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
    io.MouseDown[0] = pointer.primary_down;
    io.DisplaySize = {static_cast<float>(kWindowWidth), static_cast<float>(kWindowHeight)};
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ui::FrameInput input;
    input.time = ImGui::GetTime();
    input.pointer = pointer.position;
    input.wheel_events = pointer.wheel;
    input.key_presses = pointer.keys;
    ui_.begin_frame(input);
    app::update_frame(viewer, ui_, input);
    ui_.end_frame();
    ImGui::Render();
    if (timer_) {
      timer_->begin();
    }
    target_.clear(0, 0, 0, 1);
    renderer_->render(ImGui::GetDrawData());
    if (timer_) {
      timer_->end();
    }
    const auto submitted = std::chrono::steady_clock::now();
    target_.finish();
    FrameTimes times;
    times.wait_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - submitted).count();
    times.cpu_ms = thread_cpu_ms() - cpu_start;
    times.wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (const auto nanoseconds = timer_ ? timer_->elapsed_nanoseconds() : std::nullopt) {
      times.gpu_ms = static_cast<double>(*nanoseconds) / 1e6;
    }
    return times;
  }

 private:
  OffscreenWindow(platform::gui::HeadlessContext context, platform::gui::OffscreenTarget target,
                  platform::gui::GpuDevice device, std::shared_ptr<platform::gui::StorageThread> storage)
      : context_(std::move(context)),
        target_(std::move(target)),
        device_(device),
        storage_(std::move(storage)) {
    ImGui::GetIO().IniFilename = nullptr;
  }

  static double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }

  platform::gui::HeadlessContext context_;
  platform::gui::OffscreenTarget target_;
  platform::gui::GpuDevice device_;
  std::shared_ptr<platform::gui::StorageThread> storage_;
  std::optional<platform::gui::GpuTimer> timer_;
  ui::Context ui_;
  std::shared_ptr<platform::gui::UiRenderer> renderer_;
  std::shared_ptr<source::RepaintHandle> repaint_ = std::make_shared<source::RepaintHandle>([] {});
};

// A window and the application on it, after its first frame; null, with the benchmark skipped for the
// reason, when either cannot be made.
struct OffscreenViewer {
  std::unique_ptr<OffscreenWindow> window;
  std::unique_ptr<app::ViewerApp> viewer;
  explicit operator bool() const { return viewer != nullptr; }
};

inline OffscreenViewer open_offscreen_viewer(benchmark::State& state) {
  std::string error;
  OffscreenViewer opened;
  opened.window = OffscreenWindow::open(error);
  opened.viewer = opened.window ? opened.window->make_viewer(error) : nullptr;
  if (!opened.viewer) {
    state.SkipWithError(error.c_str());
    return {};
  }
  opened.window->frame(*opened.viewer);
  return opened;
}

// Runs the registered benchmarks, then ends the process at once: loader threads are detached and may still
// be inside a codec.
[[noreturn]] inline void run_benchmarks_and_exit(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace corvane::bench
