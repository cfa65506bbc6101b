// A stage for widget tests: the interface's toolkit context with its fonts and theme, rendered offscreen by
// the GL harness, frames whose whole window is one region, a scripted pointer and clock, and clicks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/gl_harness.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/panels.h"
#include "ui/region.h"

namespace corvane::theme::test {

class WidgetStage {
 public:
  // Null (with a test failure) when no offscreen GL context can be had.
  static std::unique_ptr<WidgetStage> create(std::uint32_t width, std::uint32_t height, bool dark = true) {
    std::unique_ptr<WidgetStage> stage(new WidgetStage(dark));
    auto gl = corvane::testing::GlHarness::create(
        {.width = width, .height = height, .toolkit = stage->ctx.imgui()});
    if (!gl) {
      ADD_FAILURE() << gl.error().long_form();
      return nullptr;
    }
    stage->gl = std::move(*gl);
    return stage;
  }

  ui::Context ctx;
  std::unique_ptr<corvane::testing::GlHarness> gl;
  double time = 0;
  float dt = 1.0f / 60.0f;
  ImVec2 mouse{-1000, -1000};
  bool down = false;

  // One frame of `body` in a region filling the window; the pixels of the frame.
  RgbaBuffer frame(const std::function<void(ui::Region&)>& body, ui::FrameInput input = {}) {
    return run(
        [&] {
          ui::central_panel(ctx, {{}, ctx.style().panel_fill}, [&](ui::Region& r) { body(r); });
        },
        std::move(input));
  }

  // One frame in which `build` makes the whole interface, between the context's begin and end of the
  // frame; the pixels of the frame.
  RgbaBuffer run(const std::function<void()>& build, ui::FrameInput input = {}) {
    ctx.prepare_frame();
    corvane::testing::ToolkitInput toolkit;
    toolkit.mouse_position = mouse;
    toolkit.mouse_down[0] = down;
    toolkit.delta_time = dt;
    input.time = time;
    input.frame_time = dt;
    RgbaBuffer pixels = gl->run_frame(
        [&] {
          ctx.begin_frame(input);
          build();
          ctx.end_frame();
        },
        toolkit);
    time += dt;
    return pixels;
  }

  // The pointer rests at `at`, then a primary click; returns the pixels of the frame of the release.
  RgbaBuffer click(const std::function<void(ui::Region&)>& body, ImVec2 at) {
    mouse = at;
    frame(body);
    down = true;
    frame(body);
    down = false;
    return frame(body);
  }

 private:
  explicit WidgetStage(bool dark) {
    ctx.hooks().font_texture_changed = [this] {
      if (gl) {
        gl->renderer().rebuild_font_texture();
      }
    };
    install_fonts(ctx);
    apply_theme(ctx, dark);
  }
};

}  // namespace corvane::theme::test
