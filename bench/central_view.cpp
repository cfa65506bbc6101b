// The central view over a real slide opened through the running loader, the whole application frame drawn
// offscreen at 1260 × 820 (llvmpipe here): the frame's CPU and GPU time while a primary drag pans the fitted
// slide (medians of 300 frames), and the time from one wheel notch to the frame that draws every tile the
// view wants, beside the loader's own tiles per second on the same slide. The GPU's time comes from its timer
// query and, since llvmpipe's query leaves out most of its rasteriser threads' work, also as the wait for the
// GPU after the frame was handed over. The slide: CORVANE_BENCH_SLIDE, default the test data's 256-pixel JPEG
// TIFF pyramid. LP_NUM_THREADS is the core count unless given.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/open_road.h"
#include "app/slide_view.h"
#include "llvmpipe_threads.h"
#include "offscreen_app.h"
#include "source/loader.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using bench::FrameTimes;
using bench::OffscreenWindow;
using bench::PointerInput;

// A bound on any wait, far above what a run takes.
constexpr auto kLimit = std::chrono::seconds(60);
constexpr int kPanFrames = 300;
// The middle of the central view beside the open side panel, clear of the zoom bar and the navigator.
const ImVec2 kViewMiddle{486, 420};

// The loader's tiles per second on the slide at each level, measured first and set against the zoom step's
// wait (the levels' tiles cost differently to read and decode).
std::vector<double> g_loader_tiles_per_second;

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The slide is shown and every tile its view wants is drawn.
bool wanted_tiles_drawn(const app::ViewerApp& viewer) {
  const auto* slide = std::get_if<app::SlideDocument>(&viewer.document);
  return slide != nullptr && slide->tiles.overview != nullptr && !slide->last_tile_request.empty() &&
         !app::any_tile_missing(slide->last_tile_request, slide->tiles);
}

// The wanted tiles that the cache does not hold yet.
std::size_t missing_tiles(const app::ViewerApp& viewer) {
  const auto* slide = std::get_if<app::SlideDocument>(&viewer.document);
  if (slide == nullptr) {
    return 0;
  }
  return static_cast<std::size_t>(std::ranges::count_if(
      slide->last_tile_request,
      [&](const wsi::TileKey& key) { return app::tile_needs_request(slide->tiles, key); }));
}

// The pointer resting over the view.
PointerInput resting() {
  return {kViewMiddle, false, {}, {}};
}

// Frames until every wanted tile is drawn; the frames drawn, none when the bound passed first.
std::optional<int> frames_until_tiles_drawn(OffscreenWindow& window, app::ViewerApp& viewer) {
  const auto start = std::chrono::steady_clock::now();
  int frames = 0;
  while (!wanted_tiles_drawn(viewer)) {
    if (std::chrono::steady_clock::now() - start > kLimit) {
      return std::nullopt;
    }
    window.frame(viewer, resting());
    ++frames;
  }
  return frames;
}

// A window with the application, the slide opened, fitted and fully drawn.
struct ShownSlide {
  std::unique_ptr<OffscreenWindow> window;
  std::unique_ptr<app::ViewerApp> viewer;
};

std::optional<ShownSlide> show_slide(const fs::path& path, std::string& error) {
  ShownSlide shown{OffscreenWindow::open(error), nullptr};
  if (!shown.window) {
    return std::nullopt;
  }
  shown.viewer = shown.window->make_viewer(error);
  if (!shown.viewer) {
    return std::nullopt;
  }
  app::open_path(*shown.viewer, path);
  if (!frames_until_tiles_drawn(*shown.window, *shown.viewer)) {
    error = "the slide's tiles were not all drawn";
    return std::nullopt;
  }
  return shown;
}

// A primary drag over the fitted slide, 4 points a frame, back and forth across 120 points.
void pan_fitted_slide(benchmark::State& state, const fs::path& path) {
  std::string error;
  auto shown = show_slide(path, error);
  if (!shown) {
    state.SkipWithError(error.c_str());
    return;
  }
  PointerInput pointer = resting();
  int step = 0;
  const auto drag_to_next = [&] {
    const int phase = step++ % 60;
    pointer.position->x = kViewMiddle.x + 4.0f * static_cast<float>(phase < 30 ? phase : 60 - phase) - 60.0f;
    return shown->window->frame(*shown->viewer, pointer);
  };
  shown->window->frame(*shown->viewer, pointer);
  pointer.primary_down = true;
  // Past the drag threshold, and the tiles at the drag's far ends loaded.
  for (int i = 0; i < 60; ++i) {
    drag_to_next();
  }
  std::vector<double> cpu;
  std::vector<double> gpu;
  std::vector<double> wait;
  std::vector<double> wall;
  for (auto _ : state) {
    const FrameTimes times = drag_to_next();
    cpu.push_back(times.cpu_ms);
    wait.push_back(times.wait_ms);
    wall.push_back(times.wall_ms);
    if (times.gpu_ms) {
      gpu.push_back(*times.gpu_ms);
    }
    state.SetIterationTime(times.wall_ms / 1e3);
  }
  if (shown->viewer->view.fit) {
    state.SkipWithError("the drag did not pan the view");
    return;
  }
  const double frame_ms = median(wall);
  state.counters["cpu_ms"] = median(cpu);
  state.counters["gpu_ms"] = gpu.size() == wall.size() ? median(gpu) : -1;
  state.counters["gpu_wait_ms"] = median(wait);
  state.counters["frame_ms"] = frame_ms;
  state.counters["fps"] = frame_ms > 0 ? 1e3 / frame_ms : 0;
}

// From the frame that takes a wheel notch over the slide to the frame that draws every tile the zoomed view
// wants. Notches go in from the fitted view until one needs tiles that are not cached (the step into a finer
// level), and that one is timed; the slide is opened afresh for each run, so none of its tiles is cached.
void zoom_step_to_tiles(benchmark::State& state, const fs::path& path) {
  constexpr int kMostNotches = 16;
  for (auto _ : state) {
    std::string error;
    auto shown = show_slide(path, error);
    if (!shown) {
      state.SkipWithError(error.c_str());
      return;
    }
    PointerInput notch = resting();
    notch.wheel.push_back({ui::WheelUnit::Line, {0, 1}, {}});
    std::size_t needed = 0;
    std::optional<int> frames;
    double seconds = 0;
    for (int i = 0; i < kMostNotches && needed == 0; ++i) {
      const auto start = std::chrono::steady_clock::now();
      shown->window->frame(*shown->viewer, notch);
      needed = missing_tiles(*shown->viewer);
      frames = frames_until_tiles_drawn(*shown->window, *shown->viewer);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!frames) {
        state.SkipWithError("the zoomed view's tiles were not all drawn");
        return;
      }
    }
    if (needed == 0) {
      state.SkipWithError("no wheel notch needed new tiles");
      return;
    }
    state.SetIterationTime(seconds);
    const auto& slide = std::get<app::SlideDocument>(shown->viewer->document);
    state.counters["zoom"] = shown->viewer->view.zoom;
    state.counters["frames"] = 1 + *frames;
    state.counters["tiles_wanted"] = static_cast<double>(slide.last_tile_request.size());
    state.counters["tiles_loaded"] = static_cast<double>(needed);
    // The tiles that had to be loaded, at the loader's own pace for their level without the frames around
    // them.
    const std::uint64_t level = slide.last_tile_request.front().level;
    state.counters["level"] = static_cast<double>(level);
    state.counters["loader_bound_ms"] =
        level < g_loader_tiles_per_second.size() && g_loader_tiles_per_second[level] > 0
            ? 1e3 * static_cast<double>(needed) / g_loader_tiles_per_second[level]
            : -1;
  }
}

// The next event of the loader, waiting as the shell does between frames; none after the bound.
std::optional<source::LoaderMessage> next_event(source::Loader& loader) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kLimit) {
    if (auto message = loader.try_receive()) {
      return message;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return std::nullopt;
}

// Opens the slide and waits for its overview; none when it did not open.
std::optional<source::SlideInfo> open_slide(source::Loader& loader, const fs::path& path) {
  loader.request_open(path);
  std::optional<source::SlideInfo> info;
  bool overview = false;
  while (!info || !overview) {
    auto message = next_event(loader);
    if (!message || std::holds_alternative<source::RequestFailed>(message->event)) {
      return std::nullopt;
    }
    if (auto* opened = std::get_if<source::SlideOpened>(&message->event)) {
      info = std::move(opened->info);
    }
    overview = overview || std::holds_alternative<source::SlideOverview>(message->event);
  }
  return info;
}

// Every tile of every level, in one request to a loader of its own that has just opened the slide (so the
// reader caches nothing yet); the tiles read and decoded per second, in all and per level (the loader reads
// one tile after the other, so the time since the previous tile arrived is the cost of this one).
void loader_tiles(benchmark::State& state, const fs::path& path) {
  auto loader = source::spawn_loader(std::make_shared<source::RepaintHandle>([] {}));
  if (!loader) {
    state.SkipWithError(loader.error().long_form().c_str());
    return;
  }
  std::size_t tiles = 0;
  std::size_t failed = 0;
  double seconds = 0;
  std::vector<double> level_seconds;
  std::vector<double> level_tiles;
  for (auto _ : state) {
    const auto info = open_slide(*loader, path);
    if (!info) {
      state.SkipWithError("the slide did not open");
      return;
    }
    source::TilesRequest every;
    for (std::uint64_t level = 0; level < info->levels.size(); ++level) {
      const wsi::SlideLevel& size = info->levels[level];
      for (std::uint32_t row = 0; row < (size.height + wsi::kTileSize - 1) / wsi::kTileSize; ++row) {
        for (std::uint32_t column = 0; column < (size.width + wsi::kTileSize - 1) / wsi::kTileSize;
             ++column) {
          every.tiles.push_back({level, column, row});
        }
      }
    }
    level_seconds.resize(info->levels.size());
    level_tiles.resize(info->levels.size());
    const auto start = std::chrono::steady_clock::now();
    auto previous = start;
    const source::RequestStamp stamp = loader->request_view(every);
    std::size_t received = 0;
    while (received < every.tiles.size()) {
      auto message = next_event(*loader);
      if (!message) {
        state.SkipWithError("the loader did not send every tile");
        return;
      }
      if (auto* tile = std::get_if<source::SlideTile>(&message->event); tile && message->stamp == stamp) {
        ++received;
        failed += tile->tile.has_value() ? 0 : 1;
        const auto now = std::chrono::steady_clock::now();
        level_seconds[tile->key.level] += std::chrono::duration<double>(now - previous).count();
        level_tiles[tile->key.level] += 1;
        previous = now;
      }
    }
    const double iteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += iteration;
    tiles += received;
    state.SetIterationTime(iteration);
  }
  state.counters["tiles"] =
      benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kAvgIterations);
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["tiles_per_s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
  g_loader_tiles_per_second.clear();
  for (std::size_t level = 0; level < level_seconds.size(); ++level) {
    const double rate = level_seconds[level] > 0 ? level_tiles[level] / level_seconds[level] : 0;
    g_loader_tiles_per_second.push_back(rate);
    std::array<char, 40> name{};
    std::snprintf(name.data(), name.size(), "L%zu_tiles_per_s", level);
    state.counters[name.data()] = rate;
  }
}

}  // namespace

int main(int argc, char** argv) {
  use_all_cores_for_llvmpipe();
  const char* given = std::getenv("CORVANE_BENCH_SLIDE");
  const fs::path slide = given != nullptr && *given != '\0'
                             ? fs::path(given)
                             : testing::testdata("wsi/generated/cmu1sr_jpeg_256.tif");
  if (!fs::exists(slide)) {
    std::fprintf(stderr, "slide not found: %s\n", slide.c_str());
    return 1;
  }
  benchmark::AddCustomContext("slide", slide.string());
  benchmark::RegisterBenchmark("central_view/loader_tiles", loader_tiles, slide)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(5);
  benchmark::RegisterBenchmark("central_view/pan_fitted_slide", pan_fitted_slide, slide)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(kPanFrames);
  benchmark::RegisterBenchmark("central_view/zoom_step_to_tiles", zoom_step_to_tiles, slide)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);
  bench::run_benchmarks_and_exit(argc, argv);
}
