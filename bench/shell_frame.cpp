// The cost of one empty frame of the window: events polled, the toolkit's frame with nothing built, the
// canvas cleared and the frame presented. Needs an X display (run it under xvfb-run on a headless machine).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/shell.h"

namespace {

using namespace corvane;

// One window for every run: an X server resets when its last client leaves and refuses connections
// meanwhile.
app::ShellSession* session = nullptr;

void empty_frame(benchmark::State& state) {
  app::ShellContext context{session->ui(), session->render_state(), nullptr, session->scheduler()};
  auto frame = app::create_empty_app(context, std::nullopt);
  platform::gui::ShellWindow& window = session->window();
  for (auto _ : state) {
    window.wait(platform::gui::ShellWindow::Clock::now());
    session->draw(*frame, window.take_input());
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::gui::WindowOptions options;
  options.title = "Corvane Viewer frame benchmark";
  options.width = 1260;
  options.height = 820;
  auto opened = app::ShellSession::open(options);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().long_form().c_str());
    return 1;
  }
  session = opened->get();
  const char* threads = std::getenv("LP_NUM_THREADS");
  benchmark::AddCustomContext("LP_NUM_THREADS", threads != nullptr ? threads : "(unset)");
  // process CPU: the software renderer's own threads count too
  benchmark::RegisterBenchmark("empty_frame/process_cpu", empty_frame)
      ->MeasureProcessCPUTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("empty_frame/main_thread_cpu", empty_frame)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
