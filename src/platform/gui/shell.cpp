// The frame loop over GLFW and the toolkit's GLFW and OpenGL 3 backends. The input recorder goes on the
// window before the toolkit's backend so that the backend chains its callbacks; the toolkit keeps no files
// of its own.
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

namespace {

using Clock = RepaintScheduler::Clock;

// The canvas behind everything, #161616.
constexpr float kCanvas = 0x16 / 255.0f;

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

void draw_frame(GLFWwindow* window, app::ShellFrame& frame, const FrameInput& input) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  frame.update(input);
  ImGui::Render();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(kCanvas, kCanvas, kCanvas, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

// Waits for the next event, or until `due` (capped by the frame interval) when a frame is due.
void wait_for_events(std::optional<Clock::time_point> due, Clock::time_point last_frame) {
  if (!due) {
    glfwWaitEvents();
    return;
  }
  const Clock::time_point at = std::max(*due, last_frame + kMinFrameInterval);
  const Clock::time_point now = Clock::now();
  if (at <= now) {
    glfwPollEvents();
    return;
  }
  glfwWaitEventsTimeout(std::chrono::duration<double>(at - now).count());
}

void run_loop(GLFWwindow* window, app::ShellFrame& frame, InputRecorder& recorder, XdndWatcher* xdnd,
              RepaintScheduler& scheduler) {
  Clock::time_point last_frame{};
  bool extra_frame = true;  // the first frame
  bool hovering = false;
  while (glfwWindowShouldClose(window) != GLFW_TRUE) {
    std::optional<Clock::time_point> due = scheduler.deadline();
    if (extra_frame || recorder.pending()) {
      due = Clock::now();
    }
    wait_for_events(due, last_frame);
    if (glfwWindowShouldClose(window) == GLFW_TRUE) {
      break;
    }

    const bool now_hovering = xdnd != nullptr && xdnd->poll();
    const bool input = recorder.pending() || now_hovering != hovering;
    const Clock::time_point now = Clock::now();
    if (now < last_frame + kMinFrameInterval) {
      continue;
    }
    const bool repaint_due = scheduler.take_due(now);
    if (!input && !extra_frame && !repaint_due) {
      continue;
    }
    FrameInput record = recorder.take();
    record.files_hovering = now_hovering;
    hovering = now_hovering;
    // the toolkit settles hover and release states one frame after the input that changed them
    extra_frame = input;
    last_frame = now;
    draw_frame(window, frame, record);
  }
}

}  // namespace

Result<void> run_native_shell(const WindowOptions& options, const app::CreateApp& create_app) {
  auto window = NativeWindow::open(options);
  if (!window) {
    return fail(std::move(window.error()));
  }
  GLFWwindow* handle = (*window)->handle();
  auto recorder = std::make_unique<InputRecorder>(handle, options.accept_drops);
  std::unique_ptr<XdndWatcher> xdnd;
  if (options.accept_drops) {
    xdnd = XdndWatcher::start((*window)->x11_display(), (*window)->x11_window());
  }
  auto toolkit = Toolkit::start(handle);
  if (!toolkit) {
    return fail(std::move(toolkit.error()));
  }

  // glfwPostEmptyEvent is the one GLFW call that other threads make
  auto scheduler = std::make_shared<RepaintScheduler>([] { glfwPostEmptyEvent(); });
  auto repaint = std::make_shared<source::RepaintHandle>([scheduler] { scheduler->request(); });
  Result<void> result;
  {
    auto frame = create_app(app::ShellContext{repaint, scheduler});
    if (frame) {
      run_loop(handle, **frame, *recorder, xdnd.get(), *scheduler);
    } else {
      result = fail(std::move(frame.error()));
    }
    repaint->disable();
    scheduler->disable();
    // the application and its GPU objects go while the context is still current
  }
  toolkit->reset();
  xdnd.reset();
  recorder.reset();
  return result;
}

}  // namespace corvane::platform::gui
