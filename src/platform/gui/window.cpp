// Opening the window through GLFW: title and class name, inner and minimum size, the icon, and an OpenGL
// 4.3 core context with one swap per display refresh.
#include "platform/gui/window.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace corvane::platform::gui {

namespace {

// Xlib ends the process with exit() when the connection to the X server breaks; the loader and the jobs are
// detached threads that static destructors must not race, so the process ends as after a normal close.
int on_connection_lost(Display*) {
  const std::string text = "Error: " +
                           Error(LocalizedText::localized("与窗口系统的连接已断开",
                                                          "The connection to the window system was lost"))
                               .debug_form() +
                           "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

Error window_system_error() {
  const char* description = nullptr;
  glfwGetError(&description);
  return Error::plain(description != nullptr ? description : "GLFW reported no error text");
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::open(const WindowOptions& options) {
  if (glfwInit() != GLFW_TRUE) {
    return fail(window_system_error().context(
        LocalizedText::localized("无法连接到窗口系统", "Couldn't connect to the window system")));
  }
  const XIOErrorHandler previous_handler = XSetIOErrorHandler(on_connection_lost);

  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.title.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.title.c_str());
  // shown once its limits and icon are set, so the window system never sees it without them
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window =
      glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    Error error = window_system_error().context(LocalizedText::localized(
        "无法创建窗口及其 OpenGL 4.3 上下文", "Couldn't create the window and its OpenGL 4.3 context"));
    glfwTerminate();
    XSetIOErrorHandler(previous_handler);
    return fail(std::move(error));
  }
  std::unique_ptr<NativeWindow> opened(new NativeWindow(window, previous_handler));

  glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (options.icon.width > 0 && options.icon.height > 0) {
    // GLFW copies the pixels before it returns
    GLFWimage image{static_cast<int>(options.icon.width), static_cast<int>(options.icon.height),
                    const_cast<unsigned char*>(options.icon.data.data())};
    glfwSetWindowIcon(window, 1, &image);
  }
  // Made with the window's hints while the window is still hidden; its context shares the window's objects
  // and becomes current on the storage thread (GLFW lets any thread make a context current). Without it,
  // textures are made on this thread, and its failure is not the window's.
  GLFWwindow* storage = glfwCreateWindow(1, 1, options.title.c_str(), nullptr, window);
  opened->storage_window_ = storage;
  if (storage == nullptr) {
    glfwGetError(nullptr);
  } else {
    opened->storage_thread_ = StorageThread::start({[storage] {
                                                      glfwMakeContextCurrent(storage);
                                                      return glfwGetCurrentContext() == storage;
                                                    },
                                                    [] { glfwMakeContextCurrent(nullptr); }});
  }
  glfwShowWindow(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  return opened;
}

_XDisplay* NativeWindow::x11_display() const {
  return glfwGetX11Display();
}

unsigned long NativeWindow::x11_window() const {
  return glfwGetX11Window(window_);
}

void NativeWindow::set_theme_variant(bool dark) {
  Display* display = glfwGetX11Display();
  const std::string_view variant = dark ? "dark" : "light";
  XChangeProperty(display, glfwGetX11Window(window_), XInternAtom(display, "_GTK_THEME_VARIANT", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(variant.data()), static_cast<int>(variant.size()));
  XFlush(display);
}

NativeWindow::~NativeWindow() {
  // The storage context must be current nowhere when its window goes.
  if (storage_thread_ != nullptr) {
    storage_thread_->stop();
  }
  if (storage_window_ != nullptr) {
    glfwDestroyWindow(storage_window_);
  }
  glfwDestroyWindow(window_);
  glfwTerminate();
  XSetIOErrorHandler(previous_handler_);
}

}  // namespace corvane::platform::gui
