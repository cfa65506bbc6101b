// The native application shell: opens the window, creates the application once the window and its GPU
// context exist, and runs the frame loop until the window is closed.
#pragma once

#include <chrono>
#include <memory>

#include "app/shell_frame.h"
#include "error.h"
#include "platform/gui/window.h"

namespace corvane::platform::gui {

class InputRecorder;
class XdndWatcher;
class Toolkit;

// The window with the input recorder, the drag watcher and the toolkit on it: what the frame loop drives.
class ShellWindow {
 public:
  // Failures: the window's (window.h), or "无法启动界面的 GPU 渲染器" / "Couldn't start the interface's GPU
  // renderer".
  static Result<std::unique_ptr<ShellWindow>> open(const WindowOptions& options);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  bool close_requested() const;
  // Sleeps in the window system's wait until an event comes, or until `until` when given.
  void wait(std::optional<RepaintScheduler::Clock::time_point> until);
  // Input came since the last `take_input`.
  bool input_pending();
  FrameInput take_input();
  // One frame: the toolkit's frame around `frame.update(input)`, rendered over the canvas and presented.
  void draw(app::ShellFrame& frame, const FrameInput& input);

 private:
  ShellWindow() = default;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<InputRecorder> recorder_;
  std::unique_ptr<XdndWatcher> xdnd_;
  std::unique_ptr<Toolkit> toolkit_;
  bool hovering_ = false;
  bool hovering_changed_ = false;
};

// Frames are drawn only when due: after input (and once more after it), when a repaint request's deadline
// has come, and never faster than the frame cap; in between the loop sleeps in the window system's wait.
// Failures: the window's (above), or the application's creation error. Returns once the window has closed
// and the application, the toolkit and the window are gone; the repaint handles lent out are switched off
// before the application goes.
Result<void> run_native_shell(const WindowOptions& options, const app::CreateApp& create_app);

// The shortest time between two frames.
inline constexpr auto kMinFrameInterval = std::chrono::microseconds(16667);

}  // namespace corvane::platform::gui
