// Milliseconds per toolkit frame drawn offscreen at the window's start size (1260 × 820) on the GL driver
// at hand: 2,000 draw-list items (rectangles, outlines, lines, circles, text), alone and with a GPU view
// windowing a 512 × 512 float image over the central area. LP_NUM_THREADS (llvmpipe's rasteriser threads)
// is set to the core count unless given, and reported.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "llvmpipe_threads.h"
#include "platform/gui/gpu_view.h"
#include "platform/gui/headless_context.h"
#include "platform/gui/ui_renderer.h"

namespace {

namespace gui = corvane::platform::gui;

// Fills ImGui draw lists, renders them into an offscreen target and finishes the target once per
// loop pass. One function serves both registered benchmarks; its flag puts a shader-drawn image
// behind the same items, so the gap between the two results is what that view costs. Set-up stays
// outside the timed loop and follows its dependencies: GL context, then target and device, then
// ImGui context, then renderer.
constexpr std::uint32_t kWidth = 1260;
constexpr std::uint32_t kHeight = 820;
constexpr int kItems = 2000;

// Maps a texel linearly to grey: -160 gives 0, 40 gives 0.5 and 240 gives 1. The clamp on the
// position matters at uv = 1, which would otherwise address texel 512 where the last one is 511.
constexpr const char* kWindowed = R"(#version 430 core
layout(location = 0) in vec2 uv;
layout(binding = 0) uniform sampler2D pixels;
out vec4 colour;
void main() {
  ivec2 size = textureSize(pixels, 0);
  ivec2 at = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
  float y = clamp((texelFetch(pixels, at, 0).r - 40.0) / 400.0 + 0.5, 0.0, 1.0);
  colour = vec4(y, y, y, 1.0);
}
)";

void draw_items(ImDrawList& painter) {
  for (int i = 0; i < kItems; ++i) {
    // Positions depend on i alone, so each frame draws the same picture. The margins keep the
    // shapes inside the view: x is at most 1199 and a line adds 52, y is at most 789 and a line
    // adds 24.
    const float x = static_cast<float>((i * 37) % (kWidth - 60));
    const float y = static_cast<float>((i * 53) % (kHeight - 30));
    const ImU32 colour = IM_COL32(40 + (i * 13) % 200, 60 + (i * 7) % 180, 90 + (i * 3) % 160, 255);
    switch (i % 5) {
      case 0:
        painter.AddRectFilled(ImVec2(x, y), ImVec2(x + 48, y + 20), colour, 4.0F);
        break;
      case 1:
        painter.AddRect(ImVec2(x, y), ImVec2(x + 48, y + 20), colour, 6.0F, 0, 1.5F);
        break;
      case 2:
        painter.AddLine(ImVec2(x, y), ImVec2(x + 52, y + 24), colour, 1.0F);
        break;
      case 3:
        painter.AddCircleFilled(ImVec2(x + 10, y + 10), 9.0F, colour);
        break;
      default:
        painter.AddText(ImVec2(x, y), colour, "Series 12 · 240");
        break;
    }
  }
}

void frame(benchmark::State& state, bool with_view) {
  auto context = gui::HeadlessContext::create();
  if (!context) {
    state.SkipWithError("no offscreen OpenGL context");
    return;
  }
  auto target = gui::OffscreenTarget::create(kWidth, kHeight, false);
  if (!target) {
    state.SkipWithError("no offscreen target");
    return;
  }
  auto device = gui::GpuDevice::open_current();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from reading or writing its settings and log files in the working
  // directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(kWidth, kHeight);
  auto renderer = gui::UiRenderer::create();
  if (!device || !renderer) {
    state.SkipWithError("no GPU renderer");
    ImGui::DestroyContext();
    return;
  }

  gui::GpuViewCallback view;
  if (with_view) {
    auto layout = device->create_bind_group_layout("windowed", {{0, gui::BindingType::Texture2D}});
    auto pipeline =
        device->create_render_pipeline({"windowed", *layout, gui::full_view_vertex_source(), kWindowed});
    auto texture = device->create_texture(
        {"DICOM frame", gui::TextureDimension::D2, gui::TextureFormat::R32Float, 512, 512, 1});
    if (!pipeline || !texture) {
      state.SkipWithError("no pipeline");
      renderer->reset();
      ImGui::DestroyContext();
      return;
    }
    std::vector<float> values(512 * 512);
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = static_cast<float>(i % 1021);
    }
    if (!gui::GpuQueue().write_texture(**texture, std::as_bytes(std::span(values)))) {
      state.SkipWithError("texture write failed");
    }
    auto group = device->create_bind_group("windowed", *layout, {{0, *texture}});
    view = {*pipeline, *group};
  }

  for (auto _ : state) {
    (*renderer)->new_frame();
    ImGui::NewFrame();
    ImDrawList& background = *ImGui::GetBackgroundDrawList();
    if (with_view) {
      gui::add_gpu_view(**renderer, background, ImVec2(0, 44), ImVec2(972, 794), view);
    }
    draw_items(*ImGui::GetForegroundDrawList());
    ImGui::Render();
    target->clear(0.086F, 0.086F, 0.086F, 1.0F);
    (*renderer)->render(ImGui::GetDrawData());
    target->finish();
  }
  // The view's GPU objects and the renderer go while the GL context is still there, and the
  // renderer before the ImGui context it was created under. Target, device and GL context follow
  // when the function returns.
  view = {};
  renderer->reset();
  ImGui::DestroyContext();
}

}  // namespace

int main(int argc, char** argv) {
  // llvmpipe reads its thread count when it starts, so this has to precede the first GL context.
  use_all_cores_for_llvmpipe();
  // Wall time, because llvmpipe rasterises on threads of its own, which the calling thread's CPU
  // time would miss.
  benchmark::RegisterBenchmark("ui_frame/2000_items", frame, false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ui_frame/2000_items_with_gpu_view", frame, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
