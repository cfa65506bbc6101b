// The folder scan of a 500-file CT study against the toolkit scanner reading the same header tags, both on a
// warm cache after one discarded run. The study comes from bench/make_dicom_study.sh; CORVANE_BENCH_DICOM
// names it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dicom/scan.h"
#include "dicom/toolkit.h"

// Times an in-process scan of a DICOM folder against an external command-line scanner run as a
// child process on the same folder. Both sides are wrapped as functions that take the folder and
// return success, so one timing loop serves both. Before timing, main runs each once, which also
// stops the program early when either cannot work. The reporter collects the times while the
// benchmarks run, and main reads them back by benchmark name to print the ratio.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every top-level element the header reading looks at, up to the functional-group sequences.
constexpr const char* index_tags[] = {
    "0002,0002", "0002,0010", "0008,0005", "0008,0016", "0008,0018", "0008,0020", "0008,0032", "0008,0060",
    "0008,1030", "0008,103e", "0010,2210", "0018,0081", "0018,0086", "0018,1030", "0018,1164", "0018,9087",
    "0020,000d", "0020,000e", "0020,0011", "0020,0013", "0020,0032", "0020,0037", "0020,0052", "0020,0100",
    "0020,1041", "0020,9056", "0020,9057", "0020,9128", "0020,9157", "0020,9222", "0028,0002", "0028,0004",
    "0028,0008", "0028,0010", "0028,0011", "0028,0030", "0028,0034", "5200,9229", "5200,9230",
};

// The result goes out of scope on return, so its release counts towards the measured time.
bool scan_once(const fs::path& study) {
  auto scan = corvane::dicom::scan_dicom_folder_for_report(study);
  if (!scan) {
    return false;
  }
  benchmark::DoNotOptimize(scan->get());
  return true;
}

// Runs the scanner over the study with its listing sent to /dev/null; true when it ends with status 0.
bool scanner_once(const fs::path& study) {
  std::vector<std::string> args = {"gdcmscanner", "-d", study.string(), "-r", "-p"};
  for (const char* tag : index_tags) {
    args.push_back("-t");
    args.push_back(tag);
  }
  // Points into the strings of args, so args must be complete by now: growing it later could move
  // the strings and leave these pointers dangling.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child alone; the benchmark's own output stays where it was.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "gdcmscanner", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number instead of setting errno, and on failure there is no
  // child to wait for.
  if (spawned != 0) {
    return false;
  }
  int status = 0;
  // The status is read only once waitpid has returned this child. A child killed by a signal fails
  // WIFEXITED, and one that could not be executed may exit with 127; both give false.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void run_timed(benchmark::State& state, bool (*once)(const fs::path&), const fs::path& study) {
  for (auto _ : state) {
    if (!once(study)) {
      state.SkipWithError("the scan failed");
      return;
    }
  }
}

// Prints as the console does and keeps each benchmark's mean real time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0) {
        // The accumulated time covers all iterations: 2 s over 4 iterations is kept as 0.5 s. A
        // later run of the same name replaces the earlier value.
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& seconds() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* folder = std::getenv("CORVANE_BENCH_DICOM");
  if (!folder || !fs::is_directory(folder)) {
    std::fprintf(stderr, "Set CORVANE_BENCH_DICOM to the study made by bench/make_dicom_study.sh\n");
    return 1;
  }
  corvane::dicom::initialize_dicom_toolkit();
  const fs::path study = folder;
  // One discarded run of each warms the page cache.
  auto warm = corvane::dicom::scan_dicom_folder_for_report(study);
  if (!warm) {
    std::fprintf(stderr, "The scan failed: %s\n", warm.error().long_form().c_str());
    return 1;
  }
  if (!scanner_once(study)) {
    std::fprintf(stderr, "gdcmscanner failed or is not installed\n");
    return 1;
  }
  std::size_t series = 0;
  std::size_t frames = 0;
  for (const auto& one_study : (*warm)->studies) {
    series += one_study.series.size();
    for (const auto& one_series : one_study.series) {
      for (const auto& stack : one_series.stacks) {
        frames += stack.frames.size();
      }
    }
  }
  std::printf("%zu frames in %zu series, %llu entries skipped\n", frames, series,
              static_cast<unsigned long long>((*warm)->skipped_files));
  // Shows the counts before the long runs even when stdout is a pipe and therefore block-buffered.
  std::fflush(stdout);
  // Wall time is needed for a fair comparison, because the default CPU time of this process would
  // leave out the work done in the child.
  benchmark::RegisterBenchmark("scan_dicom_folder_for_report", run_timed, &scan_once, study)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("gdcmscanner", run_timed, &scanner_once, study)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& seconds = reporter.seconds();
  // UseRealTime appends "/real_time" to the registered name. A benchmark that was filtered out or
  // failed has no entry, and then no ratio is printed.
  const auto scan = seconds.find("scan_dicom_folder_for_report/real_time");
  const auto scanner = seconds.find("gdcmscanner/real_time");
  if (scan != seconds.end() && scanner != seconds.end()) {
    std::fflush(stdout);
    // With 0.12 s and 0.48 s this prints 120.0 ms, 480.0 ms and 0.25; below 1 the in-process scan
    // is the faster.
    std::printf("scan %.1f ms, gdcmscanner %.1f ms, scan / gdcmscanner = %.2f\n", scan->second * 1e3,
                scanner->second * 1e3, scan->second / scanner->second);
  }
  return 0;
}
