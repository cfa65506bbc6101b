// What the native shell and the application object know of each other: the shell creates the application
// once, when the window, the toolkit and the GPU exist, and then updates it on the interface thread whenever
// a repaint is due, with the input of that frame.
#pragma once

#include <functional>
#include <memory>

#include "error.h"
#include "platform/gui/render_state.h"
#include "platform/gui/shell_repaint.h"
#include "ui/context.h"
#include "ui/frame_input.h"

namespace corvane::source {
class RepaintHandle;
}

namespace corvane::app {

// What the shell lends the application at creation; all of it outlives the application.
struct ShellContext {
  ui::Context& ui;
  platform::gui::RenderState render;
  // Repaints at once from any thread, switched off for good before the window goes: the handle the loader
  // and the workstation's jobs keep.
  std::shared_ptr<source::RepaintHandle> repaint;
  // Repaints at once or after a delay, from any thread; the interface itself asks through `ui`.
  std::shared_ptr<platform::gui::RepaintScheduler> scheduler;
};

class ShellFrame {
 public:
  virtual ~ShellFrame() = default;
  // Builds this frame's interface, between the toolkit context's begin and end of the frame (`input` is also
  // the context's input); the shell clears the window to the canvas colour and renders what was built.
  virtual void update(const ui::FrameInput& input) = 0;
};

// Called once by the shell; a failure closes the window and ends the program with that error.
using CreateApp = std::function<Result<std::unique_ptr<ShellFrame>>(const ShellContext& context)>;

}  // namespace corvane::app
