// CPU cost of one toolkit frame with 500 text items in mixed Chinese and English at four sizes (layout,
// ink bounds and painting into the draw lists), and, apart, the atlas rebuild when new characters arrive.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <array>
#include <string>
#include <vector>

#include "theme/fonts.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/panels.h"
#include "ui/region.h"
#include "ui/text.h"

namespace {

using namespace corvane;

const std::array<const char*, 10> samples = {"全片切片 Whole Slide Image",
                                             "窗位 Window level 40.000",
                                             "DICOM 检查 · CT 胸部平扫",
                                             "Pyramid levels 金字塔层级 7",
                                             "像素间距 0.2501 μm",
                                             "正在打开影像 Opening image…",
                                             "适应窗口    F",
                                             "Actual size · native pixels",
                                             "三平面 MPR 对照 Compare 三维 3D",
                                             "滚轮：切层 Wheel: Slice"};
const std::array<float, 4> sizes = {11.0f, 12.5f, 13.0f, 15.0f};

struct Toolkit {
  ui::Context ctx;
  Toolkit() {
    theme::install_fonts(ctx);
    theme::apply_theme(ctx, true);
    ImGui::GetIO().DisplaySize = ImVec2(1260, 820);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  }
  void frame(const std::vector<std::string>& texts) {
    ctx.prepare_frame();
    ImGui::NewFrame();
    ctx.begin_frame({});
    ui::central_panel(ctx, {{}, theme::dark_palette.canvas}, [&](ui::Region& region) {
      const ui::Painter painter = region.painter();
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const ui::TextLayout layout = ui::layout_text(
            ctx, texts[i], ui::proportional(sizes[i % sizes.size()]), theme::dark_palette.text);
        const float x = static_cast<float>(i % 4) * 310.0f;
        const float y = static_cast<float>(i / 4) * 6.5f;
        painter.text({x, y}, layout);
      }
    });
    ctx.end_frame();
    ImGui::Render();
  }
};

std::vector<std::string> items() {
  std::vector<std::string> out;
  for (int i = 0; i < 500; ++i) {
    out.push_back(std::string(samples[static_cast<std::size_t>(i) % samples.size()]) + " " +
                  std::to_string(i));
  }
  return out;
}

void BM_TextFrame500(benchmark::State& state) {
  Toolkit toolkit;
  const std::vector<std::string> texts = items();
  // The first frames bake the labels' characters that the interface's texts lack.
  toolkit.frame(texts);
  toolkit.frame(texts);
  for (auto _ : state) {
    toolkit.frame(texts);
  }
  const ImDrawData* data = ImGui::GetDrawData();
  state.counters["vertices"] = static_cast<double>(data->TotalVtxCount);
}
BENCHMARK(BM_TextFrame500)->Unit(benchmark::kMicrosecond);

// One rebuild of the atlas (all families and sizes) after a frame met characters it lacked.
void BM_AtlasRebuildForNewCharacters(benchmark::State& state) {
  Toolkit toolkit;
  const std::array<const char*, 8> fresh = {"鳄", "鱼", "鹦", "鹉", "蜘", "蛛", "胰", "脾"};
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration meets a character the atlas has not baked yet.
    toolkit.ctx.fonts().note_text(fresh[next++ % fresh.size()]);
    state.ResumeTiming();
    toolkit.ctx.prepare_frame();
  }
  state.counters["atlas_width"] = ImGui::GetIO().Fonts->TexWidth;
  state.counters["atlas_height"] = ImGui::GetIO().Fonts->TexHeight;
}
BENCHMARK(BM_AtlasRebuildForNewCharacters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
BENCHMARK_MAIN();
