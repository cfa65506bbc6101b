// The native window: the window system's session and one window with its OpenGL 4.3 core context, made
// current on the calling thread, which becomes the interface thread.
#pragma once

#include <memory>
#include <string>

#include "error.h"
#include "platform/gui/storage_thread.h"
#include "rgba_buffer.h"

struct GLFWwindow;
struct _XDisplay;

namespace corvane::platform::gui {

struct WindowOptions {
  std::string title;  // also the application's name
  int width = 0;      // inner size, in points
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  RgbaBuffer icon;
  bool accept_drops = false;
};

class NativeWindow {
 public:
  // Starts the window system and opens the window. Failures: "无法连接到窗口系统" / "Couldn't connect to
  // the window system", "无法创建窗口及其 OpenGL 4.3 上下文" / "Couldn't create the window and its OpenGL 4.3
  // context", each over the window system's own text.
  static Result<std::unique_ptr<NativeWindow>> open(const WindowOptions& options);
  // While the window is open, a lost connection to the window system ends the process at once with
  // "与窗口系统的连接已断开" / "The connection to the window system was lost" and status 1.
  // Closes the window and ends the window system's session.
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  GLFWwindow* handle() const { return window_; }
  // The thread making texture storage in a context that shares objects with the window's; null where the
  // window system gives no such context.
  const std::shared_ptr<StorageThread>& storage_thread() const { return storage_thread_; }
  // The X connection and window behind it.
  _XDisplay* x11_display() const;
  unsigned long x11_window() const;
  // Asks the window manager to draw the window's frame in the dark (true) or light system theme: the
  // window's "_GTK_THEME_VARIANT" property, "dark" or "light".
  void set_theme_variant(bool dark);

 private:
  using ConnectionLostHandler = int (*)(_XDisplay*);
  NativeWindow(GLFWwindow* window, ConnectionLostHandler previous_handler)
      : window_(window), previous_handler_(previous_handler) {}
  GLFWwindow* window_;
  ConnectionLostHandler previous_handler_;
  // A hidden window for the storage thread's context.
  GLFWwindow* storage_window_ = nullptr;
  std::shared_ptr<StorageThread> storage_thread_;
};

// The window system's text for its latest failure on this thread, or a fixed text when it gave none.
Error window_system_error();

}  // namespace corvane::platform::gui
