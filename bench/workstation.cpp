// Workstation volumes: assembly of a 512 x 512 x 300 CT series (native and JPEG lossless) against decoding
// the same frames alone, filling the voxels with and without huge pages on warm, fresh and cold memory, the
// brick maxima of a 768-slice volume, sampling, the ROI mean at its grid cap, and the peak memory of a
// 768-slice assembly. The series are written by this program with the toolkit under
// $CORVANE_BENCH_WORKSTATION (default build/bench-workstation), once.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dcmtk/dcmjpeg/djencode.h>

#include "ct_series.h"
#include "dicom/scan.h"
#include "dicom/toolkit.h"
#include "workstation/bricks.h"
#include "workstation/sampling.h"
#include "workstation/volume.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::workstation;
using Clock = std::chrono::steady_clock;

constexpr int kSide = bench::kCtSide;
constexpr double kSpacing = 0.7;

std::shared_ptr<const dicom::DicomScan> scan_series(const fs::path& folder) {
  auto scan = dicom::scan_dicom_folder_for_report(folder);
  if (!scan) {
    std::fprintf(stderr, "scan of %s failed: %s\n", folder.c_str(), scan.error().long_form().c_str());
    return nullptr;
  }
  return *scan;
}

// Needs a scan with at least one study, series and stack. The result refers into the scan, which
// must outlive it.
const dicom::DicomStack& first_stack(const dicom::DicomScan& scan) {
  return scan.studies.front().series.front().stacks.front();
}

const std::atomic<bool> kNotCancelled{false};

// The assembly of a stack against decoding its frames one by one through one frame source, as assembly
// does; the reported time is the assembly's, the counters give both and their ratio.
void assemble_against_decodes(benchmark::State& state, const dicom::DicomStack* stack) {
  double assemble_seconds = 0, decode_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      // A fresh source per iteration carries nothing over from the last one. The block ends before
      // t1, so destroying the source counts towards the decodes.
      DicomFrameSource source;
      for (const auto& record : stack->frames) {
        auto frame = source.decode(record);
        if (!frame) {
          // A range-based benchmark loop does not stop by itself after an error, hence the return.
          state.SkipWithError(frame.error().long_form().c_str());
          return;
        }
        benchmark::DoNotOptimize(frame->pixels.data());
      }
    }
    const auto t1 = Clock::now();
    auto volume = assemble_volume(*stack, kNotCancelled);
    // Read before the result is checked or freed, so neither adds to the assembly time.
    const auto t2 = Clock::now();
    if (!volume) {
      state.SkipWithError(volume.error().long_form().c_str());
      return;
    }
    benchmark::DoNotOptimize(volume->voxels.data());
    const double decode = std::chrono::duration<double>(t1 - t0).count();
    const double assemble = std::chrono::duration<double>(t2 - t1).count();
    decode_seconds += decode;
    assemble_seconds += assemble;
    state.SetIterationTime(assemble);
  }
  state.counters["decodes_ms"] = 1000 * decode_seconds / static_cast<double>(state.iterations());
  state.counters["assemble_ms"] = 1000 * assemble_seconds / static_cast<double>(state.iterations());
  // Built from the sums over all iterations: 2.2 s of assembly against 2.0 s of decoding gives
  // 1.1, or 10% on top of the decodes.
  state.counters["ratio"] = assemble_seconds / decode_seconds;
}

// An axis-aligned synthetic volume: a smooth field with a padded corner.
DicomVolume synthetic_volume(std::uint64_t columns, std::uint64_t rows, std::uint64_t slices, float spacing) {
  DicomVolume volume;
  StackGeometry& g = volume.geometry;
  g.columns = columns;
  g.rows = rows;
  g.slices = slices;
  g.row_axis = {spacing, 0, 0};
  g.column_axis = {0, spacing, 0};
  g.slice_axis = {0, 0, 1.25f};
  // The inverse of the three axes above, to be changed with them: at a spacing of 0.7, x = 70 maps
  // to column 100.
  g.patient_to_voxel = {Vec3{1 / spacing, 0, 0}, Vec3{0, 1 / spacing, 0}, Vec3{0, 0, 1 / 1.25f}};
  g.valid = g.calibrated = true;
  volume.voxels.resize(columns * rows * slices);
  std::size_t n = 0;
  for (std::uint64_t k = 0; k < slices; ++k) {
    for (std::uint64_t j = 0; j < rows; ++j) {
      for (std::uint64_t i = 0; i < columns; ++i) {
        // The NaN corner is 16 × 16 and runs through all slices. Elsewhere values lie between
        // -1000 and 999; i = j = k = 100 gives 2100 % 2000 - 1000 = -900. The cast comes before
        // the subtraction because the indices are unsigned and would wrap below zero.
        volume.voxels[n++] =
            i < 16 && j < 16 ? NAN : static_cast<float>((i * 7 + j * 3 + k * 11) % 2000) - 1000;
      }
    }
  }
  return volume;
}

// Built on the first call and then shared by the plane, random point and ROI benchmarks, which
// fetch it before their loops so that filling its 300 MiB is not timed.
const DicomVolume& sampling_volume() {
  static const DicomVolume volume = synthetic_volume(kSide, kSide, 300, static_cast<float>(kSpacing));
  return volume;
}

void brick_maxima(benchmark::State& state) {
  const DicomVolume volume = synthetic_volume(kSide, kSide, 768, static_cast<float>(kSpacing));
  for (auto _ : state) {
    auto maxima = compute_brick_maxima(volume.voxels, kSide, kSide, 768);
    benchmark::DoNotOptimize(maxima.values.data());
  }
}

void sample_axial_plane(benchmark::State& state) {
  const DicomVolume& volume = sampling_volume();
  // Slice position 150.4, together with the offsets of 0.3 and 0.2 below, puts the points between
  // voxel centres on all three axes.
  const float z = 150.4f * 1.25f;
  for (auto _ : state) {
    float sum = 0;
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) {
        const Vec3 point{(static_cast<float>(i) + 0.3f) * 0.7f, (static_cast<float>(j) + 0.2f) * 0.7f, z};
        sum += sample_volume(volume, point).value_or(0);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void sample_random_points(benchmark::State& state) {
  const DicomVolume& volume = sampling_volume();
  std::mt19937 random(3);
  // The ranges end at the last voxel centres, 511 × 0.7 and 299 × 1.25. x also serves for y
  // because the slices are square.
  std::uniform_real_distribution<float> x(0, (kSide - 1) * 0.7f), z(0, 299 * 1.25f);
  // About a million points, drawn before the loop so that the generator is not timed. Their random
  // order jumps about in memory, where the axial plane walks along rows.
  std::vector<Vec3> points(1 << 20);
  for (Vec3& p : points) {
    p = {x(random), x(random), z(random)};
  }
  for (auto _ : state) {
    float sum = 0;
    for (const Vec3& p : points) {
      sum += sample_volume(volume, p).value_or(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void roi_mean_at_cap(benchmark::State& state) {
  const DicomVolume& volume = sampling_volume();
  const Vec3 center = {256 * 0.7f, 256 * 0.7f, 150 * 1.25f};
  const RoiEllipse roi{.rx = 200, .ry = 200, .center = center, .u = {1, 0, 0}, .v = {0, 1, 0}};
  const auto [columns, rows] = roi_grid_size(roi, volume.geometry);
  for (auto _ : state) {
    benchmark::DoNotOptimize(roi_ellipse_mean(roi, volume));
  }
  state.counters["grid"] = static_cast<double>(columns) * rows;
}

// What assembly adds to the decodes: 300 frames appended to a reservation of the whole volume, with huge
// pages asked for when state.range(0) = 1, on memory in one of three states (state.range(1)):
// - 0 warm: one mapping, advised and touched once before the runs, emptied and filled again;
// - 1 fresh: a new mapping each time, as every assembly gets one, right after the last one was freed;
// - 2 cold: a new mapping each time after the window's idle seconds (five here), in which a virtual machine's
//   balloon hands freed blocks back to the host, which then has to back every first touch again.
void append_frames(benchmark::State& state) {
  const std::size_t frame = std::size_t{kSide} * kSide;
  const std::size_t total = frame * 300;
  const dicom::FrameValues source(frame, 1.0f);
  const bool advised = state.range(0) == 1;
  const int memory = static_cast<int>(state.range(1));
  const auto reserve = [&](dicom::FrameValues& voxels) {
    voxels.reserve(total);
    if (advised) {
      const auto start = reinterpret_cast<std::uintptr_t>(voxels.data());
      const std::uintptr_t aligned = (start + (2u << 20) - 1) & ~std::uintptr_t{(2u << 20) - 1};
      madvise(reinterpret_cast<void*>(aligned), total * sizeof(float) - (aligned - start), MADV_HUGEPAGE);
    }
  };
  const auto fill = [&](dicom::FrameValues& voxels) {
    for (int k = 0; k < 300; ++k) {
      voxels.insert(voxels.end(), source.begin(), source.end());
    }
    benchmark::DoNotOptimize(voxels.data());
  };
  dicom::FrameValues warm;
  if (memory == 0) {
    reserve(warm);
    fill(warm);
  }
  for (auto _ : state) {
    if (memory == 2) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    const auto t0 = Clock::now();
    if (memory == 0) {
      warm.clear();
      fill(warm);
    } else {
      dicom::FrameValues voxels;
      reserve(voxels);
      fill(voxels);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  const char* states[] = {"warm", "fresh", "cold"};
  state.SetLabel(std::string(advised ? "huge pages, " : "normal pages, ") + states[memory]);
}

// A high-water mark, in KiB on Linux: it does not fall when memory is freed.
long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The peak memory of assembling the 768-slice series, in a child process of its own so that nothing else
// this program holds counts.
void report_assembly_memory(const fs::path& folder) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    auto scan = scan_series(folder);
    if (!scan) {
      // The child leaves through _exit, which skips the exit handlers and static destructors it
      // shares with the parent. As _exit does not flush stdio either, the report is flushed by
      // hand further down.
      _exit(1);
    }
    // Taken after the scan, so the growth leaves out what the scan itself needed.
    const long before = max_rss_kib();
    auto volume = assemble_volume(first_stack(*scan), kNotCancelled);
    const long after = max_rss_kib();
    if (!volume) {
      std::fprintf(stderr, "assembly failed: %s\n", volume.error().long_form().c_str());
      _exit(1);
    }
    const double mib = 1.0 / (1 << 20);
    // The yardstick for the growth: 768 MiB of float voxels, one decoded frame of 1 MiB and one
    // file as stored on disk.
    const double volume_mib = static_cast<double>(volume->voxels.size() * sizeof(float)) * mib;
    const double frame_mib = kSide * kSide * sizeof(float) * mib;
    const double file_mib = static_cast<double>(fs::file_size(folder / "0000.dcm")) * mib;
    std::printf(
        "768-slice assembly: peak RSS %.1f MiB, before %.1f MiB, growth %.1f MiB; volume %.1f + frame %.1f + "
        "file %.1f = %.1f MiB\n",
        static_cast<double>(after) / 1024, static_cast<double>(before) / 1024,
        static_cast<double>(after - before) / 1024, volume_mib, frame_mib, file_mib,
        volume_mib + frame_mib + file_mib);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  // Waits so that the child's work does not overlap the benchmarks. The status is not looked at: a
  // failed report does not stop the run.
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* root_env = std::getenv("CORVANE_BENCH_WORKSTATION");
  const fs::path root = root_env && *root_env ? root_env : "build/bench-workstation";
  dicom::initialize_dicom_toolkit();
  DJEncoderRegistration::registerCodecs();
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  if (!bench::ensure_ct_series(root / "native", 300, false) ||
      !bench::ensure_ct_series(root / "jpeg-lossless", 300, true) ||
      !bench::ensure_ct_series(root / "tall", 768, false)) {
    return 1;
  }
  report_assembly_memory(root / "tall");

  static auto native = scan_series(root / "native");
  static auto jpeg = scan_series(root / "jpeg-lossless");
  if (!native || !jpeg || first_stack(*native).frames.size() != 300 ||
      first_stack(*jpeg).frames.size() != 300) {
    std::fprintf(stderr, "the written series did not scan as one 300-frame stack\n");
    return 1;
  }
  benchmark::RegisterBenchmark("assemble/native", assemble_against_decodes, &first_stack(*native))
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("assemble/jpeg-lossless", assemble_against_decodes, &first_stack(*jpeg))
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("append_300_frames", append_frames)
      ->ArgNames({"huge_pages", "memory"})
      ->ArgsProduct({{1, 0}, {0, 1, 2}})
      ->UseManualTime()
      ->Iterations(4)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("brick_maxima/512x512x768", brick_maxima)
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sample_volume/axial_plane", sample_axial_plane)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sample_volume/random_points", sample_random_points)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("roi_ellipse_mean/512x512", roi_mean_at_cap)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
