// Painting a 512 × 512 grey DICOM frame through the "DICOM view" pipeline in a toolkit frame, offscreen on
// the machine's OpenGL (llvmpipe here): the uniform write, the toolkit's paint with the GPU view, and the
// read back that waits for the GPU. LP_NUM_THREADS (llvmpipe's rasteriser threads) is set to 4 unless given.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <imgui.h>

#include "platform/gui/headless_context.h"
#include "render/dicom_view_pipeline.h"

namespace {

namespace gui = corvane::platform::gui;
using corvane::render::ScreenRect;

constexpr std::uint32_t kSide = 512;

void BM_PaintDicomView(benchmark::State& state) {
  auto context = gui::HeadlessContext::create();
  auto target = gui::OffscreenTarget::create(kSide, kSide, false);
  auto device = gui::GpuDevice::open_current();
  if (!context || !target || !device) {
    state.SkipWithError("no OpenGL 4.3 context");
    return;
  }
  ImGuiContext* toolkit = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {static_cast<float>(kSide), static_cast<float>(kSide)};
  auto renderer = gui::UiRenderer::create();
  if (!renderer) {
    state.SkipWithError(renderer.error().long_form().c_str());
    ImGui::DestroyContext(toolkit);
    return;
  }
  auto pipeline = corvane::render::create_dicom_view_pipeline(*device, *renderer, false);
  if (!pipeline) {
    state.SkipWithError(pipeline.error().long_form().c_str());
    ImGui::DestroyContext(toolkit);
    return;
  }

  // A CT-like ramp with padding, windowed by the linear function.
  std::vector<float> samples(std::size_t{kSide} * kSide);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(i % 4096) - 1024.0f;
  }
  const std::vector<std::uint32_t> lut = {0};
  const gui::GpuQueue queue;
  auto texture = device->create_texture(
      {"DICOM frame", gui::TextureDimension::D2, gui::TextureFormat::R32Float, kSide, kSide});
  auto words = device->create_buffer({"DICOM VOI LUT", 4, gui::BufferUsageStorage | gui::BufferUsageCopyDst});
  auto window = device->create_buffer({"DICOM window", sizeof(corvane::render::DicomViewParams),
                                       gui::BufferUsageUniform | gui::BufferUsageCopyDst});
  if (!texture || !words || !window || !queue.write_texture(**texture, std::as_bytes(std::span(samples))) ||
      !queue.write_buffer(**words, 0, std::as_bytes(std::span(lut)))) {
    state.SkipWithError("frame upload failed");
    ImGui::DestroyContext(toolkit);
    return;
  }
  auto group = device->create_bind_group("DICOM view", pipeline->layout,
                                         {{0, std::shared_ptr<const gui::Texture>(*texture)},
                                          {1, std::shared_ptr<const gui::Buffer>(*words)},
                                          {2, std::shared_ptr<const gui::Buffer>(*window)}});
  const corvane::render::FrameGpuState frame{*group, *window, {0, 1, 1}};
  const ScreenRect screen{{0, 0}, {static_cast<float>(kSide), static_cast<float>(kSide)}};

  float center = 40;
  for (auto _ : state) {
    (*renderer)->new_frame();
    ImGui::NewFrame();
    // A window that moves every frame, as while dragging.
    center = center > 400 ? 40 : center + 1;
    corvane::render::paint_dicom_view(*pipeline, *ImGui::GetForegroundDrawList(), screen, screen, frame,
                                      {0, center, 400}, false);
    ImGui::Render();
    target->clear(0, 0, 0, 1);
    (*renderer)->render(ImGui::GetDrawData());
    benchmark::DoNotOptimize(target->read_pixels());
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The renderer shuts the toolkit's backend down, so it goes before the toolkit's context.
  pipeline->renderer.reset();
  renderer->reset();
  ImGui::DestroyContext(toolkit);
}
BENCHMARK(BM_PaintDicomView)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "4", 0);
  std::printf("LP_NUM_THREADS=%s\n", std::getenv("LP_NUM_THREADS"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
