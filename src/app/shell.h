// The native application shell: the window with the toolkit context, its renderer and the GPU device, the
// application created on them, and the frame loop that runs until the window is closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/shell_frame.h"
#include "error.h"
#include "platform/gui/shell_window.h"
#include "platform/gui/ui_renderer.h"

namespace corvane::app {

// The shortest time between two frames.
inline constexpr auto kMinFrameInterval = std::chrono::microseconds(16667);

// Whether the frame just drawn is followed by another at once. After input one frame follows (the toolkit
// settles hover and release states a frame later); after a frame the toolkit calls unsettled (a click
// taken, a popup opened or closed, an area still growing to its content) frames follow until it is
// settled, and while such follow-up frames still draw something different from the frame before them; at
// most `kMaxFollowUps` follow-ups come in a row, so that nothing spins while idle.
class FrameSettling {
 public:
  static constexpr int kMaxFollowUps = 8;

  struct Drawn {
    bool input = false;        // the frame had input
    bool follow_up = false;    // drawn only because the frame before asked for it
    bool unsettled = false;    // the toolkit said so at the frame's end
    std::uint64_t digest = 0;  // of what the frame drew
  };
  // True when another frame is to follow `frame`.
  bool after_frame(const Drawn& frame);

 private:
  std::uint64_t last_digest_ = 0;
  int follow_ups_ = 0;
};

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
  // A digest of what the last frame drew, until the next frame begins.
  std::uint64_t drawn_digest() const;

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

// Frames are drawn only when due: after input, when a repaint request's deadline has come, and while the
// frames before have not settled (`FrameSettling`), never faster than the frame cap; in between the loop
// sleeps in the window system's wait. Failures: the session's, or the application's creation error. Returns
// once the window has closed and the application, the toolkit and the window are gone; the repaint handles
// lent out are switched off before the application goes.
Result<void> run_shell(const platform::gui::WindowOptions& options, const CreateApp& create_app);

}  // namespace corvane::app
