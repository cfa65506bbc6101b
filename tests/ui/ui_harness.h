// A headless toolkit for tests: a context with the interface's fonts and theme, a display of a given size,
// and frames run with a scripted pointer; draw lists can be inspected before each frame is rendered.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/frame_input.h"
#include "ui/panels.h"
#include "ui/region.h"

namespace corvane::ui::test {

struct UiHarness {
  Context ctx;
  double time = 0;
  float dt = 1.0f / 60.0f;
  ImVec2 mouse{-1000, -1000};
  bool down[3] = {false, false, false};
  int texture_uploads = 0;
  std::vector<double> repaints;

  explicit UiHarness(ImVec2 display = {1260, 820}, bool dark = true) {
    ctx.hooks().font_texture_changed = [this] { ++texture_uploads; };
    ctx.hooks().request_repaint = [this](double delay) { repaints.push_back(delay); };
    theme::install_fonts(ctx);
    theme::apply_theme(ctx, dark);
    ImGui::GetIO().DisplaySize = display;
  }

  // One frame: `body` builds the interface; `inspect` runs after the frame was ended, before rendering.
  void frame(const std::function<void(Context&)>& body, FrameInput input = {},
             const std::function<void()>& inspect = {}) {
    ctx.prepare_frame();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    io.MousePos = mouse;
    for (int b = 0; b < 3; ++b) {
      io.MouseDown[b] = down[b];
    }
    ImGui::NewFrame();
    input.time = time;
    input.frame_time = dt;
    repaints.clear();
    ctx.begin_frame(input);
    body(ctx);
    ctx.end_frame();
    if (inspect) {
      inspect();
    }
    ImGui::Render();
    time += dt;
  }

  // One frame whose whole window is a central panel without margins running `body`.
  void scene(const std::function<void(Region&)>& body, FrameInput input = {},
             const std::function<void()>& inspect = {}) {
    frame([&](Context& c) { central_panel(c, {}, [&](Region& r) { body(r); }); }, std::move(input), inspect);
  }

  // Frames with nothing changing, to let time pass.
  void idle(const std::function<void(Context&)>& body, int frames) {
    for (int i = 0; i < frames; ++i) {
      frame(body);
    }
  }

  // A primary click at `at`: the pointer rests there for `rest` frames, then the button is down for a frame
  // and up for a frame; `body` builds every frame.
  void click(ImVec2 at, const std::function<void(Context&)>& body, int rest = 1) {
    mouse = at;
    idle(body, rest);
    down[0] = true;
    frame(body);
    down[0] = false;
    frame(body);
  }
  // The same click over scenes of `body`.
  void click_scene(ImVec2 at, const std::function<void(Region&)>& body, int rest = 1) {
    click(
        at, [&](Context& c) { central_panel(c, {}, [&](Region& r) { body(r); }); }, rest);
  }
};

// Whether the ImGui window `name` was shown in the frame just built.
inline bool window_shown(const char* name) {
  const ImGuiWindow* window = ImGui::FindWindowByName(name);
  return window != nullptr && window->Active;
}

}  // namespace corvane::ui::test

namespace corvane::ui {
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.min.x << ", " << r.min.y << ")-(" << r.max.x << ", " << r.max.y << ")";
}
}  // namespace corvane::ui

inline void PrintTo(const ImVec2& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ")";
}
