// From `open_path` to the first frame that shows what was opened: a slide's overview, or the first frame of
// a DICOM study folder, painted offscreen by the whole frame (the running loader, the application's GPU
// textures, the panels) on the machine's OpenGL (llvmpipe here); beside it the inspection report of the
// same path. Run from the project's root; the paths: CORVANE_BENCH_SLIDE (default the shared test data's
// CMU-1-Small-Region.svs) and CORVANE_BENCH_DICOM_SERIES (default build/bench-dicom/ct-study-100, made by
// `bench/make_dicom_study.sh build/bench-dicom 100 100`). LP_NUM_THREADS is set to 4 unless given. Nothing is
// written into the settings folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "app/open_road.h"
#include "dicom/toolkit.h"
#include "offscreen_app.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

// A bound on one open, far above what any run takes.
constexpr auto kLimit = std::chrono::seconds(60);

// What a frame shows of the open document.
bool shows_document(const app::ViewerApp& viewer) {
  if (const auto* slide = std::get_if<app::SlideDocument>(&viewer.document)) {
    return slide->tiles.overview != nullptr;
  }
  if (const auto* study = std::get_if<app::StudyDocument>(&viewer.document)) {
    return study->frame_shown.has_value();
  }
  return false;
}

void open_to_first_frame(benchmark::State& state, const fs::path& path) {
  bench::OffscreenViewer opened = bench::open_offscreen_viewer(state);
  if (!opened) {
    return;
  }
  bench::OffscreenWindow* window = opened.window.get();
  app::ViewerApp* viewer = opened.viewer.get();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    app::open_path(*viewer, path);
    do {
      window->frame(*viewer);
      ++frames;
    } while (!shows_document(*viewer) && viewer->loading &&
             std::chrono::steady_clock::now() - start < kLimit);
    if (!shows_document(*viewer)) {
      state.SkipWithError("the document was not shown");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

// The report of the path, its output sent to /dev/null.
void inspect(benchmark::State& state, const fs::path& path) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  bool failed = false;
  for (auto _ : state) {
    failed = failed || !inspect_report(path);
    std::fflush(stdout);
  }
  dup2(saved, STDOUT_FILENO);
  close(null);
  close(saved);
  if (failed) {
    state.SkipWithError("the report failed");
  }
}

fs::path setting(const char* name, const fs::path& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? fs::path(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "4", 0);
  benchmark::AddCustomContext("LP_NUM_THREADS", std::getenv("LP_NUM_THREADS"));
  dicom::initialize_dicom_toolkit();
  // the defaults are seen from the project's root
  const fs::path slide = setting("CORVANE_BENCH_SLIDE", "../shared/testdata/wsi/real/CMU-1-Small-Region.svs");
  const fs::path series = setting("CORVANE_BENCH_DICOM_SERIES", "build/bench-dicom/ct-study-100");
  for (const auto& [name, path] : {std::pair{"slide", slide}, std::pair{"dicom_series", series}}) {
    if (!fs::exists(path)) {
      std::fprintf(stderr, "%s not found: %s\n", name, path.c_str());
      continue;
    }
    benchmark::RegisterBenchmark((std::string("open_to_first_frame/") + name).c_str(), open_to_first_frame,
                                 path)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((std::string("inspect/") + name).c_str(), inspect, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
  }
  bench::run_benchmarks_and_exit(argc, argv);
}
