// Headless GPU and toolkit frames for tests: an OpenGL context without a window, an offscreen framebuffer,
// a toolkit context with its OpenGL renderer, frames of any UI function with injected input, pixels read
// back, and PNG screenshots of failures (or of every check when CORVANE_SCREENSHOTS names a folder).
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/gui/gpu.h"
#include "platform/gui/headless_context.h"
#include "platform/gui/render_state.h"
#include "platform/gui/ui_renderer.h"
#include "rgba_buffer.h"

namespace corvane::testing {

struct GlHarnessOptions {
  std::uint32_t width = 64;  // framebuffer pixels
  std::uint32_t height = 48;
  bool srgb = false;               // an sRGB-encoded framebuffer with encoding on writes
  float framebuffer_scale = 1.0F;  // pixels per point; the display is width / scale × height / scale points
  std::array<float, 4> clear_colour = {0, 0, 0, 1};  // filled before every frame
  // A toolkit context to render instead of one of the harness's own; it must outlive the harness.
  ImGuiContext* toolkit = nullptr;
};

// The toolkit's input state during one frame, as the window's backend would set it.
struct ToolkitInput {
  ImVec2 mouse_position = ImVec2(-FLT_MAX, -FLT_MAX);  // points; the default means no pointer
  std::array<bool, 5> mouse_down = {};                 // left, right, middle, extra
  float wheel = 0;                                     // lines, positive away from the user
  float wheel_horizontal = 0;
  std::vector<int> keys_down;  // indices of io.KeysDown in the window's key codes ('A', '1', key(...))
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::string text;              // typed characters, UTF-8
  float delta_time = 1.0F / 60;  // seconds since the previous frame
};

// One harness at a time on a thread: its context is current from creation until it is dropped. GPU objects
// made through it must be dropped before it.
class GlHarness {
 public:
  static Result<std::unique_ptr<GlHarness>> create(const GlHarnessOptions& options = {});
  GlHarness(const GlHarness&) = delete;
  GlHarness& operator=(const GlHarness&) = delete;
  ~GlHarness();

  const platform::gui::GpuDevice& device() const { return device_; }
  const platform::gui::HeadlessContext& context() const { return context_; }
  const platform::gui::GpuQueue& queue() const { return queue_; }
  platform::gui::UiRenderer& renderer() { return *renderer_; }
  const std::shared_ptr<platform::gui::UiRenderer>& shared_renderer() const { return renderer_; }
  bool target_is_srgb() const { return target_.srgb(); }
  // The state the shell would hand the views: device, queue, renderer and target encoding.
  platform::gui::RenderState render_state() const { return {device_, queue_, renderer_, target_.srgb()}; }
  std::uint32_t width() const { return target_.width(); }
  std::uint32_t height() const { return target_.height(); }

  // The window's key code of a named key, for `ToolkitInput::keys_down`.
  static int key(ImGuiKey named);

  // One frame of `ui` with `input`: cleared framebuffer, toolkit frame, paint; the pixels read back.
  RgbaBuffer run_frame(const std::function<void()>& ui, const ToolkitInput& input = {});
  // One frame per input, in order; the pixels of the last.
  RgbaBuffer run_frames(const std::function<void()>& ui, std::span<const ToolkitInput> inputs);
  // The draw lists of the last frame (valid until the next frame starts).
  const ImDrawData& draw_data() const;

  // Direct drawing without the toolkit: binds the cleared framebuffer with a viewport over all of it.
  void begin_direct();
  RgbaBuffer read_pixels() const { return target_.read_pixels(); }

 private:
  GlHarness(platform::gui::HeadlessContext context, platform::gui::OffscreenTarget target,
            platform::gui::GpuDevice device, const GlHarnessOptions& options);
  void clear();

  platform::gui::HeadlessContext context_;
  platform::gui::OffscreenTarget target_;
  platform::gui::GpuDevice device_;
  platform::gui::GpuQueue queue_;
  GlHarnessOptions options_;
  ImGuiContext* toolkit_ = nullptr;
  bool owns_toolkit_ = true;
  std::shared_ptr<platform::gui::UiRenderer> renderer_;
};

// A harness for the current test; none, with the test marked failed and the reason given, when it cannot
// be made.
std::unique_ptr<GlHarness> make_gl_harness(const GlHarnessOptions& options = {});

// The RGBA bytes of one pixel.
std::array<std::uint8_t, 4> pixel_at(const RgbaBuffer& pixels, std::uint32_t x, std::uint32_t y);

// Writes `pixels` as `name`.png into $CORVANE_SCREENSHOTS when it is set, and also into the build's
// screenshot folder when the current test has failed. Returns the path written last, or empty.
std::filesystem::path keep_screenshot(std::string_view name, const RgbaBuffer& pixels);
// Writes `pixels` as `name`.png into $CORVANE_SCREENSHOTS, else into the build's screenshot folder.
std::filesystem::path save_screenshot(std::string_view name, const RgbaBuffer& pixels);

}  // namespace corvane::testing
