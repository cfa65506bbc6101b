// The shell's window over GLFW and the toolkit's GLFW backend. The input recorder goes on the window before
// the backend so that the backend chains its callbacks.
#include "platform/gui/shell_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <algorithm>

#include "platform/gui/input_recorder.h"
#include "platform/gui/xdnd_watcher.h"

namespace corvane::platform::gui {

struct ShellWindow::Cursor {
  GLFWcursor* cursor = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
  bool shown = false;
  ~Cursor() { glfwDestroyCursor(cursor); }
};

Result<std::unique_ptr<ShellWindow>> ShellWindow::open(const WindowOptions& options) {
  auto window = NativeWindow::open(options);
  if (!window) {
    return fail(std::move(window.error()));
  }
  std::unique_ptr<ShellWindow> shell(new ShellWindow());
  shell->window_ = std::move(*window);
  GLFWwindow* handle = shell->window_->handle();
  shell->recorder_ = std::make_unique<InputRecorder>(handle, options.accept_drops);
  if (options.accept_drops) {
    shell->xdnd_ = XdndWatcher::start(shell->window_->x11_display(), shell->window_->x11_window());
  }
  shell->crosshair_ = std::make_unique<Cursor>();
  if (!ImGui_ImplGlfw_InitForOpenGL(handle, true)) {
    return fail(
        LocalizedText::localized("无法启动界面的窗口后端", "Couldn't start the interface's window backend"));
  }
  shell->backend_ = true;
  shell->last_input_time_ = glfwGetTime();
  return shell;
}

// The backend goes first (it puts the recorder's callbacks back), the window last.
ShellWindow::~ShellWindow() {
  if (backend_) {
    ImGui_ImplGlfw_Shutdown();
  }
  crosshair_.reset();
  xdnd_.reset();
  recorder_.reset();
}

bool ShellWindow::close_requested() const {
  return glfwWindowShouldClose(window_->handle()) == GLFW_TRUE;
}

void ShellWindow::wait(std::optional<Clock::time_point> until) {
  if (!until) {
    glfwWaitEvents();
  } else if (const Clock::time_point now = Clock::now(); *until <= now) {
    glfwPollEvents();
  } else {
    glfwWaitEventsTimeout(std::chrono::duration<double>(*until - now).count());
  }
  const bool hovering = xdnd_ != nullptr && xdnd_->poll();
  hovering_changed_ = hovering_changed_ || hovering != hovering_;
  hovering_ = hovering;
}

bool ShellWindow::input_pending() const {
  return recorder_->pending() || hovering_changed_;
}

ui::FrameInput ShellWindow::take_input() {
  ui::FrameInput input = recorder_->take();
  // X drags name their files only when they are dropped: a hovering drag shows as one file without a path
  if (hovering_) {
    input.hovered_files.emplace_back();
  }
  hovering_changed_ = false;
  int window_width = 0;
  int window_height = 0;
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  glfwGetWindowSize(window_->handle(), &window_width, &window_height);
  glfwGetFramebufferSize(window_->handle(), &framebuffer_width, &framebuffer_height);
  input.pixels_per_point =
      window_width > 0 && framebuffer_width > 0 ? static_cast<float>(framebuffer_width) / window_width : 1.0f;
  input.time = glfwGetTime();
  input.frame_time = static_cast<float>(std::clamp(input.time - last_input_time_, 1e-6, 1.0));
  last_input_time_ = input.time;
  return input;
}

void ShellWindow::begin_frame() {
  ImGui_ImplGlfw_NewFrame();
}

void ShellWindow::show_crosshair(bool wanted) {
  ImGuiIO& io = ImGui::GetIO();
  if (wanted) {
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    glfwSetCursor(window_->handle(), crosshair_->cursor);
  } else if (crosshair_->shown) {
    // the backend sets the toolkit's cursor again from the next frame on
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  }
  crosshair_->shown = wanted;
}

void ShellWindow::clear(float red, float green, float blue) {
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window_->handle(), &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void ShellWindow::present() {
  glfwSwapBuffers(window_->handle());
}

void wake_shell() {
  glfwPostEmptyEvent();
}

}  // namespace corvane::platform::gui
