// The cost of one empty frame of the window: events polled, the toolkit's frame with nothing built, the
// canvas cleared and the frame presented. Needs an X display (run it under xvfb-run on a headless machine).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/shell.h"

namespace {

using namespace corvane;

// An application that builds nothing over the canvas.
class EmptyFrame final : public app::ShellFrame {
 public:
  void update(const ui::FrameInput&) override {}
};

void empty_frame(benchmark::State& state) {
  platform::gui::WindowOptions options;
  options.title = "Corvane Viewer frame benchmark";
  options.width = 1260;
  options.height = 820;
  auto session = app::ShellSession::open(options);
  if (!session) {
    state.SkipWithError(session.error().long_form().c_str());
    return;
  }
  EmptyFrame frame;
  platform::gui::ShellWindow& window = (*session)->window();
  for (auto _ : state) {
    window.wait(platform::gui::ShellWindow::Clock::now());
    (*session)->draw(frame, window.take_input());
  }
}

}  // namespace

int main(int argc, char** argv) {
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
