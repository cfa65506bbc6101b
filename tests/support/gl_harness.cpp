// Headless GPU and toolkit frames for tests, with screenshots of failures.
#include "support/gl_harness.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <utility>

#include "codecs/fixture_writers.h"
#include "platform/gui/toolkit_keys.h"

namespace corvane::testing {

namespace gui = platform::gui;

// Sets up a GL context, an offscreen target and a toolkit renderer, then runs UI functions through
// whole toolkit frames and reads the pixels back. The context comes first in create because the GL
// work after it needs a current one. The toolkit's current context is global: the constructor sets
// it, and key, run_frames and draw_data use whichever is current at the time. The screenshot
// functions need no harness, only pixels.
Result<std::unique_ptr<GlHarness>> GlHarness::create(const GlHarnessOptions& options) {
  auto context = gui::HeadlessContext::create();
  if (!context) {
    return fail(std::move(context.error()));
  }
  auto target = gui::OffscreenTarget::create(options.width, options.height, options.srgb);
  if (!target) {
    return fail(std::move(target.error()));
  }
  auto device = gui::GpuDevice::open_current();
  if (!device) {
    return fail(std::move(device.error()));
  }
  // The constructor is private, so std::make_unique could not call it. It also makes the toolkit
  // context current before the renderer is created. If the renderer fails, the harness is
  // destroyed on return and takes the toolkit context with it when it owns it.
  std::unique_ptr<GlHarness> harness(
      new GlHarness(std::move(*context), std::move(*target), *device, options));
  auto renderer = gui::UiRenderer::create();
  if (!renderer) {
    return fail(std::move(renderer.error()));
  }
  harness->renderer_ = std::move(*renderer);
  return harness;
}

GlHarness::GlHarness(gui::HeadlessContext context, gui::OffscreenTarget target, gui::GpuDevice device,
                     const GlHarnessOptions& options)
    : context_(std::move(context)), target_(std::move(target)), device_(device), options_(options) {
  owns_toolkit_ = options.toolkit == nullptr;
  toolkit_ = owns_toolkit_ ? ImGui::CreateContext() : options.toolkit;
  ImGui::SetCurrentContext(toolkit_);
  ImGuiIO& io = ImGui::GetIO();
  // The toolkit keeps nothing on disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // A zero or negative scale counts as 1, which avoids a division by zero below. With 64 by 48
  // pixels and a scale of 2, the display is 32 by 24 points.
  const float scale = options.framebuffer_scale > 0 ? options.framebuffer_scale : 1.0F;
  io.DisplaySize =
      ImVec2(static_cast<float>(options.width) / scale, static_cast<float>(options.height) / scale);
  io.DisplayFramebufferScale = ImVec2(scale, scale);
  gui::map_toolkit_keys(io);
}

GlHarness::~GlHarness() {
  ImGui::SetCurrentContext(toolkit_);
  // Members are destroyed after this body, so without the reset the harness would still hold the
  // renderer when the toolkit context is gone.
  renderer_.reset();
  if (owns_toolkit_) {
    ImGui::DestroyContext(toolkit_);
  }
}

int GlHarness::key(ImGuiKey named) {
  // The toolkit starts its key map at -1, and run_frames skips a negative code.
  return ImGui::GetIO().KeyMap[named];
}

void GlHarness::clear() {
  const auto& colour = options_.clear_colour;
  target_.clear(colour[0], colour[1], colour[2], colour[3]);
}

RgbaBuffer GlHarness::run_frame(const std::function<void()>& ui, const ToolkitInput& input) {
  return run_frames(ui, std::span<const ToolkitInput>(&input, 1));
}

RgbaBuffer GlHarness::run_frames(const std::function<void()>& ui, std::span<const ToolkitInput> inputs) {
  ImGuiIO& io = ImGui::GetIO();
  for (const ToolkitInput& input : inputs) {
    // The toolkit requires time to advance between frames, so a zero or negative step becomes a
    // tiny positive one.
    io.DeltaTime = std::max(input.delta_time, 1e-6F);
    io.MousePos = input.mouse_position;
    std::copy(input.mouse_down.begin(), input.mouse_down.end(), io.MouseDown);
    io.MouseWheel = input.wheel;
    io.MouseWheelH = input.wheel_horizontal;
    // Each input gives the whole keyboard state: a key held in one frame is released in the next
    // unless it is listed again. A press and release therefore takes two inputs.
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    for (const int code : input.keys_down) {
      if (code >= 0 && code < static_cast<int>(std::size(io.KeysDown))) {
        io.KeysDown[code] = true;
      }
    }
    io.KeyCtrl = input.ctrl;
    io.KeyShift = input.shift;
    io.KeyAlt = input.alt;
    io.KeySuper = false;
    io.AddInputCharactersUTF8(input.text.c_str());

    // The order is fixed: the toolkit frame must be open before ui adds to it, and the draw data
    // is ready only after Render.
    renderer_->new_frame();
    ImGui::NewFrame();
    ui();
    ImGui::Render();
    clear();
    renderer_->render(ImGui::GetDrawData());
  }
  // With no inputs no frame runs, and this returns what the target already held.
  return target_.read_pixels();
}

const ImDrawData& GlHarness::draw_data() const {
  // The toolkit has no draw data before its first rendered frame, so a frame must have been run
  // first.
  return *ImGui::GetDrawData();
}

void GlHarness::begin_direct() {
  clear();
  target_.bind();
}

std::unique_ptr<GlHarness> make_gl_harness(const GlHarnessOptions& options) {
  auto harness = GlHarness::create(options);
  // The message is evaluated only when the check fails, so error() is not called on a harness that
  // was made.
  EXPECT_TRUE(harness) << harness.error().long_form();
  return harness ? std::move(*harness) : nullptr;
}

std::array<std::uint8_t, 4> pixel_at(const RgbaBuffer& pixels, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = pixels.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

namespace {

std::filesystem::path write_png(const std::filesystem::path& folder, std::string_view name,
                                const RgbaBuffer& pixels) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path path = folder / (std::string(name) + ".png");
  write_file(path, encode_png(png_fixture(pixels.width, pixels.height, PNG_COLOR_TYPE_RGBA, 8, pixels.data)));
  return path;
}

const char* screenshot_folder() {
  const char* folder = std::getenv("CORVANE_SCREENSHOTS");
  // A variable set to nothing counts as unset.
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

}  // namespace

std::filesystem::path keep_screenshot(std::string_view name, const RgbaBuffer& pixels) {
  std::filesystem::path written;
  if (const char* folder = screenshot_folder()) {
    written = write_png(folder, name, pixels);
  }
  // This sees only failures recorded so far, so call keep_screenshot after the checks it should
  // cover.
  if (::testing::Test::HasFailure()) {
    written = write_png(CORVANE_SCREENSHOT_DIR, name, pixels);
    std::cerr << "screenshot: " << written.string() << '\n';
  }
  return written;
}

std::filesystem::path save_screenshot(std::string_view name, const RgbaBuffer& pixels) {
  const char* folder = screenshot_folder();
  return write_png(
      folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path(CORVANE_SCREENSHOT_DIR), name,
      pixels);
}

}  // namespace corvane::testing
