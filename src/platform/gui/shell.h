// The native application shell: opens the window, creates the application once the window and its GPU
// context exist, and runs the frame loop until the window is closed.
#pragma once

#include "app/shell_frame.h"
#include "error.h"
#include "platform/gui/window.h"

namespace corvane::platform::gui {

// Frames are drawn only when due: after input (and once more after it), when a repaint request's deadline
// has come, and never faster than the frame cap; in between the loop sleeps in the window system's wait.
// Failures: the window's (window.h), "无法启动界面的 GPU 渲染器" / "Couldn't start the interface's GPU
// renderer", or the application's creation error. Returns once the window has closed and the application,
// the toolkit and the window are gone; repaint handles lent out are switched off by then.
Result<void> run_native_shell(const WindowOptions& options, const app::CreateApp& create_app);

// The shortest time between two frames.
inline constexpr auto kMinFrameInterval = std::chrono::microseconds(16667);

}  // namespace corvane::platform::gui
