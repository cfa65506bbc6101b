// The native application shell: the window with the toolkit context, its renderer and the GPU device, the
// application created on them, and the frame loop that runs until the window is closed.
#pragma once

#include <chrono>
#include <memory>

#include "app/shell_frame.h"
#include "error.h"
#include "platform/gui/shell_window.h"
#include "platform/gui/ui_renderer.h"

namespace corvane::app {

// The shortest time between two frames.
inline constexpr auto kMinFrameInterval = std::chrono::microseconds(16667);

class ShellSession {
 public:
  // Failures: the window's, the interface renderer's or the GPU device's.
  static Result<std::unique_ptr<ShellSession>> open(const platform::gui::WindowOptions& options);
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  ui::Context& ui() { return ui_; }
  platform::gui::ShellWindow& window() { return *window_; }
  const std::shared_ptr<platform::gui::RepaintScheduler>& scheduler() const { return scheduler_; }
  platform::gui::RenderState render_state() const { return {device_, {}, renderer_, false}; }

  // One frame: the toolkit's frame around `frame.update(input)`, rendered over the canvas and presented.
  void draw(ShellFrame& frame, const ui::FrameInput& input);

 private:
  ShellSession() = default;
  // In this order: the toolkit context outlives the window's backend, and the renderer goes before the
  // window takes the GPU context with it.
  ui::Context ui_;
  std::unique_ptr<platform::gui::ShellWindow> window_;
  platform::gui::GpuDevice device_{platform::gui::GpuLimits{}};
  std::shared_ptr<platform::gui::UiRenderer> renderer_;
  std::shared_ptr<platform::gui::RepaintScheduler> scheduler_;
};

// Frames are drawn only when due: after input (and once more after it), when a repaint request's deadline
// has come, and never faster than the frame cap; in between the loop sleeps in the window system's wait.
// Failures: the session's, or the application's creation error. Returns once the window has closed and the
// application, the toolkit and the window are gone; the repaint handles lent out are switched off before
// the application goes.
Result<void> run_shell(const platform::gui::WindowOptions& options, const CreateApp& create_app);

}  // namespace corvane::app
