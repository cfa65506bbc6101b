// The frame loop over GLFW and the toolkit's GLFW and OpenGL 3 backends. The input recorder goes on the
// window before the toolkit's backend so that the backend chains its callbacks; the toolkit keeps no files.
#include "platform/gui/shell.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>

#include "platform/gui/input_recorder.h"
#include "platform/gui/xdnd_watcher.h"
#include "source/repaint.h"

namespace corvane::platform::gui {

using Clock = RepaintScheduler::Clock;

// The toolkit's context with both backends; shut down in reverse order.
class Toolkit {
 public:
  static Result<std::unique_ptr<Toolkit>> start(GLFWwindow* window) {
    std::unique_ptr<Toolkit> toolkit(new Toolkit());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
      return fail(renderer_error());
    }
    toolkit->platform_ = true;
    if (!ImGui_ImplOpenGL3_Init("#version 430 core")) {
      return fail(renderer_error());
    }
    toolkit->renderer_ = true;
    return toolkit;
  }
  ~Toolkit() {
    if (renderer_) {
      ImGui_ImplOpenGL3_Shutdown();
    }
    if (platform_) {
      ImGui_ImplGlfw_Shutdown();
    }
    ImGui::DestroyContext();
  }
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

 private:
  Toolkit() { ImGui::CreateContext(); }
  static Error renderer_error() {
    return Error(
        LocalizedText::localized("无法启动界面的 GPU 渲染器", "Couldn't start the interface's GPU renderer"));
  }
  bool platform_ = false;
  bool renderer_ = false;
};

namespace {

// The canvas behind everything, #161616.
constexpr float kCanvas = 0x16 / 255.0f;

}  // namespace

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
  auto toolkit = Toolkit::start(handle);
  if (!toolkit) {
    return fail(std::move(toolkit.error()));
  }
  shell->toolkit_ = std::move(*toolkit);
  return shell;
}

// The toolkit goes first (it puts the recorder's callbacks back), the window last.
ShellWindow::~ShellWindow() {
  toolkit_.reset();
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

bool ShellWindow::input_pending() {
  return recorder_->pending() || hovering_changed_;
}

FrameInput ShellWindow::take_input() {
  FrameInput input = recorder_->take();
  input.files_hovering = hovering_;
  hovering_changed_ = false;
  return input;
}

void ShellWindow::draw(app::ShellFrame& frame, const FrameInput& input) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  frame.update(input);
  ImGui::Render();
  GLFWwindow* window = window_->handle();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(kCanvas, kCanvas, kCanvas, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

namespace {

void run_loop(ShellWindow& window, app::ShellFrame& frame, RepaintScheduler& scheduler) {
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
    window.draw(frame, window.take_input());
  }
}

}  // namespace

Result<void> run_native_shell(const WindowOptions& options, const app::CreateApp& create_app) {
  auto window = ShellWindow::open(options);
  if (!window) {
    return fail(std::move(window.error()));
  }
  // glfwPostEmptyEvent is the one GLFW call that other threads make
  auto scheduler = std::make_shared<RepaintScheduler>([] { glfwPostEmptyEvent(); });
  auto repaint = std::make_shared<source::RepaintHandle>([scheduler] { scheduler->request(); });
  Result<void> result;
  {
    auto frame = create_app(app::ShellContext{repaint, scheduler});
    if (frame) {
      run_loop(**window, **frame, *scheduler);
    } else {
      result = fail(std::move(frame.error()));
    }
    repaint->disable();
    scheduler->disable();
    // the application and its GPU objects go here, while the context is still current
  }
  return result;
}

}  // namespace corvane::platform::gui
