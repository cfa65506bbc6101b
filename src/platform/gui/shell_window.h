// The window as the shell's frame loop drives it: opened with the input recorder, the drag watcher and the
// toolkit's window-system backend on it; waiting for events, the frame's input, and presenting a frame.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "error.h"
#include "platform/gui/window.h"
#include "ui/frame_input.h"

namespace corvane::platform::gui {

class InputRecorder;
class XdndWatcher;

class ShellWindow {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the window and puts the toolkit's backend on the toolkit context that is current; that context
  // must outlive the window. Failures: the window's (window.h), or "无法启动界面的窗口后端" / "Couldn't start
  // the interface's window backend".
  static Result<std::unique_ptr<ShellWindow>> open(const WindowOptions& options);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  bool close_requested() const;
  // Sleeps in the window system's wait until an event comes, or until `until` when given.
  void wait(std::optional<Clock::time_point> until);
  // Input came, or files began or stopped hovering, since the last `take_input`.
  bool input_pending() const;
  // This frame's input, with the clock and the time since the previous frame's input.
  ui::FrameInput take_input();

  // Before the toolkit's new frame: the backend reads the window's size, buttons and pointer.
  void begin_frame();
  // After the interface is built: the platform's crosshair while it is wanted (the toolkit has none).
  void show_crosshair(bool wanted);
  // Sets the viewport over the whole window and clears it to the colour (RGB, 0 … 1).
  void clear(float red, float green, float blue);
  void present();
  // The system theme the window's frame is drawn in (see NativeWindow::set_theme_variant).
  void set_theme_variant(bool dark) { window_->set_theme_variant(dark); }
  // The thread making texture storage beside the window's context; null without one.
  const std::shared_ptr<StorageThread>& storage_thread() const { return window_->storage_thread(); }

 private:
  ShellWindow() = default;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<InputRecorder> recorder_;
  std::unique_ptr<XdndWatcher> xdnd_;
  struct Cursor;
  std::unique_ptr<Cursor> crosshair_;
  bool backend_ = false;
  bool hovering_ = false;
  bool hovering_changed_ = false;
  double last_input_time_ = 0;
};

// Wakes the frame loop from its wait; the one window-system call that other threads may make.
void wake_shell();

}  // namespace corvane::platform::gui
