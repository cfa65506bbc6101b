// The hand-over of a 512 x 512 x 300 CT study to the workstation, the whole frame offscreen at 1260 x 820 on
// the machine's OpenGL (llvmpipe here), frames paced at 60 Hz as the window's: from the frame that takes key
// 2 to the frame that draws the three planes, with the longest frame on the way (wall and user-interface CPU
// time). The series is written under $CORVANE_BENCH_WORKSTATION (default build/bench-workstation) once, as
// bench_workstation writes it. LP_NUM_THREADS is the core count unless given.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "app/open_road.h"
#include "ct_series.h"
#include "dicom/toolkit.h"
#include "llvmpipe_threads.h"
#include "offscreen_app.h"
#include "workstation/state.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(60);
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
constexpr auto kLooking = std::chrono::seconds(5);

bool frame_shown(const app::ViewerApp& viewer) {
  const auto* study = std::get_if<app::StudyDocument>(&viewer.document);
  return study != nullptr && study->frame_shown.has_value();
}

bool planes_drawn(const app::ViewerApp& viewer) {
  return viewer.workstation_shown && viewer.workstation && viewer.workstation->main.volume;
}

void handover(benchmark::State& state, const fs::path& folder) {
  bench::OffscreenViewer opened = bench::open_offscreen_viewer(state);
  if (!opened) {
    return;
  }
  bench::OffscreenWindow* window = opened.window.get();
  app::ViewerApp* viewer = opened.viewer.get();
  double longest_wall = 0;
  double longest_cpu = 0;
  double frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::open_path(*viewer, folder);
    const auto opened = Clock::now();
    while (!frame_shown(*viewer) && Clock::now() - opened < kLimit) {
      window->frame(*viewer);
    }
    if (!frame_shown(*viewer)) {
      state.SkipWithError("the study was not shown");
      return;
    }
    // Looked at for a while before the key, as a user would: freed memory goes cold meanwhile.
    std::this_thread::sleep_for(kLooking);
    state.ResumeTiming();
    const auto start = Clock::now();
    bench::PointerInput key;
    key.keys.push_back({ui::Key::Num2, {}, false});
    do {
      const auto frame_start = Clock::now();
      const bench::FrameTimes times = window->frame(*viewer, key);
      key.keys.clear();
      longest_wall = std::max(longest_wall, times.wall_ms);
      longest_cpu = std::max(longest_cpu, times.cpu_ms);
      ++frames;
      std::this_thread::sleep_until(frame_start + kFramePeriod);
    } while (!planes_drawn(*viewer) && Clock::now() - start < kLimit);
    if (!planes_drawn(*viewer)) {
      state.SkipWithError("the planes were not drawn");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["longest_frame_ms"] = longest_wall;
  state.counters["longest_frame_cpu_ms"] = longest_cpu;
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  use_all_cores_for_llvmpipe();
  const char* root_env = std::getenv("CORVANE_BENCH_WORKSTATION");
  const fs::path root = root_env && *root_env ? root_env : "build/bench-workstation";
  dicom::initialize_dicom_toolkit();
  if (!bench::ensure_ct_series(root / "native", 300, false)) {
    return 1;
  }
  benchmark::RegisterBenchmark("handover/key_2_to_planes/512x512x300", handover, root / "native")
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  bench::run_benchmarks_and_exit(argc, argv);
}
