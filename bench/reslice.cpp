// Milliseconds per workstation frame of the "CT/MR reslicing" pipeline on a 512 × 512 × 300 CT-like volume
// (0.7 × 0.7 × 1 mm, air, body, bone, padding outside the field of view), offscreen on the machine's OpenGL:
// every mode over a 1260 × 820 pane and over the window's real pane layout (three MPR panes, or the one 3D
// pane), the ray styles with and without empty-brick skipping; and the user-interface thread's stall while
// `upload_volume_textures` copies 300 and 768 slices, whole and in the frames' runs. The samples each frame
// takes are printed too, so the figures carry over to a real GPU. LP_NUM_THREADS is set to the core count
// unless given, and reported.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dicom/gray.h"
#include "llvmpipe_threads.h"
#include "platform/gui/headless_context.h"
#include "workstation/bricks.h"
#include "workstation/jobs.h"
#include "workstation/reslice.h"
#include "workstation/vec3.h"

namespace {

namespace gui = corvane::platform::gui;
namespace ws = corvane::workstation;
using ws::ResliceMode;
using ws::Vec3;

constexpr std::uint32_t kColumns = 512;
constexpr std::uint32_t kRows = 512;
constexpr std::uint32_t kSlices = 300;
constexpr std::uint32_t kTallSlices = 768;
constexpr Vec3 kSpacing{0.7f, 0.7f, 1.0f};
constexpr float kWindowWidth = 1260;
constexpr float kWindowHeight = 820;
constexpr float kSlab = 8;
constexpr float kThreshold = 250;

// A pane rectangle in points.
struct Rect {
  float x;
  float y;
  float width;
  float height;
};

// The window's central area with the workstation shown: below the 44-point top bar and the 36-point strip,
// above the 26-point bottom bar, left of the 288-point side panel; then the 4-point margin.
constexpr Rect kInner{4, 44 + 36 + 4, kWindowWidth - 288 - 8, kWindowHeight - 44 - 36 - 26 - 8};

// The three MPR panes: the left one 0.54 of the width, the right column split in two.
std::vector<Rect> mpr_layout() {
  const float left = 0.54f * (kInner.width - 4);
  const float right = kInner.width - left - 4;
  const float half = (kInner.height - 4) / 2;
  return {{kInner.x, kInner.y, left, kInner.height},
          {kInner.x + left + 4, kInner.y, right, half},
          {kInner.x + left + 4, kInner.y + half + 4, right, half}};
}

// CT-like values in Hounsfield units: a field of view of padding, air, an elliptical body with texture,
// a spine and a ring of ribs.
corvane::dicom::FrameValues ct_voxels(std::uint32_t slices) {
  corvane::dicom::FrameValues voxels(std::size_t{kColumns} * kRows * slices);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::uint32_t k = 0; k < slices; ++k) {
    for (std::uint32_t j = 0; j < kRows; ++j) {
      float* row = voxels.data() + (std::size_t{k} * kRows + j) * kColumns;
      for (std::uint32_t i = 0; i < kColumns; ++i) {
        const float x = static_cast<float>(i) - 255.5f;
        const float y = static_cast<float>(j) - 255.5f;
        const float body = (x / 200) * (x / 200) + (y / 150) * (y / 150);
        const float spine = x * x + (y - 90) * (y - 90);
        float value = -1000;
        if (x * x + y * y > 250 * 250) {
          value = nan;
        } else if (spine < 25 * 25) {
          value = 700;
        } else if (body > 0.8f && body < 0.9f && std::sin(static_cast<float>(k) * 0.12f) > 0.3f) {
          value = 500;
        } else if (body <= 1) {
          value = 40 + 20 * std::sin(x * 0.1f) * std::cos(y * 0.13f + static_cast<float>(k) * 0.05f);
        }
        row[i] = value;
      }
    }
  }
  return voxels;
}

ws::DicomVolume ct_volume(std::uint32_t slices) {
  ws::DicomVolume volume;
  volume.voxels = ct_voxels(slices);
  volume.geometry.columns = kColumns;
  volume.geometry.rows = kRows;
  volume.geometry.slices = slices;
  volume.units = "HU";
  return volume;
}

// Voxel coordinates of a patient vector (the volume's axes are the patient's, at the volume's spacing).
Vec3 to_voxels(Vec3 mm) {
  return {mm.x / kSpacing.x, mm.y / kSpacing.y, mm.z / kSpacing.z};
}

struct View {
  Vec3 h;
  Vec3 v;
  Vec3 n;
};

// The record the pane view fills for a pane of `rect` looking along `view`, fitted to the volume.
ws::ResliceParams pane_params(const View& view, const Rect& rect, ResliceMode mode) {
  const Vec3 size{kColumns * kSpacing.x, kRows * kSpacing.y, kSlices * kSpacing.z};
  const auto extent = [&](Vec3 axis) {
    return size.x * std::abs(axis.x) + size.y * std::abs(axis.y) + size.z * std::abs(axis.z);
  };
  const float scale = 0.94f * std::min(rect.width / extent(view.h), rect.height / extent(view.v));
  const Vec3 center = (size - kSpacing) * 0.5f;
  const Vec3 across = to_voxels(view.h * (rect.width / scale));
  const Vec3 down = to_voxels(view.v * (rect.height / scale));
  const Vec3 ray = to_voxels(view.n);
  const float spacing = 1 / ws::length(ray);
  const bool camera = mode == ResliceMode::Surface || mode == ResliceMode::Volume;
  ws::ResliceParams p;
  const Vec3 origin = to_voxels(center);
  p.origin = {origin.x, origin.y, origin.z, 0};
  p.horizontal = {across.x, across.y, across.z, ws::length(to_voxels(view.h))};
  p.vertical = {down.x, down.y, down.z, ws::length(to_voxels(view.v))};
  p.ray = {ray.x, ray.y, ray.z,
           camera ? ws::camera_sampling_step(spacing) : ws::plane_sampling_step(spacing, kSlab)};
  p.window = {40, 400, kThreshold, 0};
  p.draw = {static_cast<float>(mode), kSlab, -0.5f * extent(view.n), 0.08f};
  p.flags = {0, 0, 0, 1};
  return p;
}

const View kAxial{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const View kCoronal{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
const View kSagittal{{0, 1, 0}, {0, 0, -1}, {1, 0, 0}};

// The 3D camera at the workstation's start (yaw −0.4, pitch 0.1): from the front, a little from the right.
View camera_view() {
  const float yaw = -0.4f;
  const float pitch = 0.1f;
  const Vec3 n =
      ws::normalize(Vec3{std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch)});
  const Vec3 h = ws::normalize(ws::cross(n, Vec3{0, 0, 1}));
  return {h, ws::cross(n, h), n};
}

// Samples one frame takes without skipping: one per fragment on the plane, the slab's lattice per fragment,
// or the ray's lattice steps through the volume's box (fewer where a ray stops early). Each sample is
// eight texel loads.
double samples_per_frame(const ws::ResliceParams& p, const Rect& rect) {
  const auto mode = static_cast<ResliceMode>(static_cast<int>(p.draw[0]));
  const auto width = static_cast<std::uint32_t>(rect.width);
  const auto height = static_cast<std::uint32_t>(rect.height);
  const double pixels = static_cast<double>(width) * height;
  if (mode == ResliceMode::Mpr) {
    return pixels;
  }
  if (mode != ResliceMode::Surface && mode != ResliceMode::Volume) {
    return pixels * ws::slab_lattice(p.draw[1], p.ray[3]).samples();
  }
  const float origin[3] = {p.origin[0], p.origin[1], p.origin[2]};
  const float across[3] = {p.horizontal[0], p.horizontal[1], p.horizontal[2]};
  const float down[3] = {p.vertical[0], p.vertical[1], p.vertical[2]};
  const float ray[3] = {p.ray[0], p.ray[1], p.ray[2]};
  const float last[3] = {kColumns - 1, kRows - 1, kSlices - 1};
  double samples = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) - 0.5f;
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) - 0.5f;
      float enter = p.draw[2];
      float leave = 1e20f;
      for (int a = 0; a < 3; ++a) {
        const float at = origin[a] + across[a] * u + down[a] * v;
        if (std::abs(ray[a]) < 1e-10f) {
          leave = at < 0 || at > last[a] ? -1e20f : leave;
          continue;
        }
        const float t0 = -at / ray[a];
        const float t1 = (last[a] - at) / ray[a];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
      }
      if (enter <= leave) {
        const float step = std::max(p.ray[3], (leave - enter) / 2047);
        samples += std::min(2048.0, std::floor(static_cast<double>(leave - enter) / step) + 1);
      }
    }
  }
  return samples;
}

// The offscreen context, the toolkit and the renderer, shared by all frame benchmarks.
struct Scene {
  gui::HeadlessContext context;
  gui::OffscreenTarget target;
  std::shared_ptr<ws::ResliceRenderer> renderer;
  std::shared_ptr<const ws::GpuVolume> skipping;
  std::shared_ptr<const ws::GpuVolume> walking;
};
std::optional<Scene> scene;

std::optional<Scene> make_scene() {
  auto context = gui::HeadlessContext::create();
  if (!context) {
    return std::nullopt;
  }
  auto target = gui::OffscreenTarget::create(static_cast<std::uint32_t>(kWindowWidth),
                                             static_cast<std::uint32_t>(kWindowHeight), false);
  auto device = gui::GpuDevice::open_current();
  if (!target || !device) {
    return std::nullopt;
  }
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(kWindowWidth, kWindowHeight);
  auto ui = gui::UiRenderer::create();
  if (!ui) {
    return std::nullopt;
  }
  auto renderer = ws::create_reslice_pipeline({*device, gui::GpuQueue{}, *ui, false});
  if (!renderer) {
    std::fprintf(stderr, "%s\n", renderer.error().long_form().c_str());
    return std::nullopt;
  }
  const ws::DicomVolume volume = ct_volume(kSlices);
  const ws::BrickMaxima maxima = ws::compute_brick_maxima(volume.voxels, kColumns, kRows, kSlices);
  auto skipping = (*renderer)->upload_volume_textures(volume, maxima);
  if (!skipping) {
    std::fprintf(stderr, "%s\n", skipping.error().long_form().c_str());
    return std::nullopt;
  }
  // The same voxels with maxima that never let a ray skip.
  ws::BrickMaxima unbounded = maxima;
  std::ranges::fill(unbounded.values, std::numeric_limits<float>::infinity());
  auto open = device->create_texture(
      {"DICOM brick maxima", gui::TextureDimension::D3, gui::TextureFormat::R32Float,
       static_cast<std::uint32_t>(unbounded.columns), static_cast<std::uint32_t>(unbounded.rows),
       static_cast<std::uint32_t>(unbounded.slices)});
  if (!open || !gui::GpuQueue{}.write_texture(**open, std::as_bytes(std::span(unbounded.values)))) {
    return std::nullopt;
  }
  const auto& textures = static_cast<const ws::ResliceVolume&>(**skipping);
  auto walking = std::make_shared<const ws::ResliceVolume>(textures.voxels(), std::move(*open));
  return Scene{std::move(*context), std::move(*target), std::move(*renderer), std::move(*skipping),
               std::move(walking)};
}

struct Pane {
  Rect rect;
  ws::ResliceParams params;
};

void frames(benchmark::State& state, std::vector<Pane> panes, bool skip) {
  if (!scene) {
    state.SkipWithError("no OpenGL 4.3 context or no renderer");
    return;
  }
  const ws::GpuVolume& volume = skip ? *scene->skipping : *scene->walking;
  const auto& ui = scene->renderer->state().renderer;
  for (auto _ : state) {
    ui->new_frame();
    ImGui::NewFrame();
    for (std::size_t cell = 0; cell < panes.size(); ++cell) {
      const Pane& pane = panes[cell];
      const auto drawn = ws::draw_reslice_view(
          *scene->renderer, *ImGui::GetBackgroundDrawList(), ImVec2(pane.rect.x, pane.rect.y),
          ImVec2(pane.rect.x + pane.rect.width, pane.rect.y + pane.rect.height), volume, cell, pane.params);
      if (!drawn) {
        state.SkipWithError(drawn.error().long_form().c_str());
      }
    }
    ImGui::Render();
    scene->target.clear(0, 0, 0, 1);
    ui->render(ImGui::GetDrawData());
    scene->target.finish();
  }
  double samples = 0;
  for (const Pane& pane : panes) {
    samples += samples_per_frame(pane.params, pane.rect);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Msamples_per_frame"] = samples / 1e6;
  state.counters["Msamples_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * samples / 1e6, benchmark::Counter::kIsRate);
}

// The user-interface thread's time on one upload, until the driver has the texels; and the same upload as the
// frames take it, a run of slices per frame within the workstation's budget: `create_ms` is the start (the
// textures' storage), `longest_run_ms` the longest run of writes, `runs` how many frames the writes took.
void upload(benchmark::State& state, std::uint32_t slices) {
  if (!scene) {
    state.SkipWithError("no OpenGL 4.3 context or no renderer");
    return;
  }
  const ws::DicomVolume volume = ct_volume(slices);
  const ws::BrickMaxima maxima = ws::compute_brick_maxima(volume.voxels, kColumns, kRows, slices);
  for (auto _ : state) {
    auto gpu = scene->renderer->upload_volume_textures(volume, maxima);
    scene->target.finish();
    if (!gpu) {
      state.SkipWithError(gpu.error().long_form().c_str());
      break;
    }
    state.PauseTiming();
    gpu->reset();
    scene->target.finish();
    state.ResumeTiming();
  }
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const auto start = Clock::now();
  auto begun = scene->renderer->begin_volume_upload(volume, maxima);
  scene->target.finish();
  const auto created = Clock::now();
  double longest = 0;
  int runs = 0;
  std::shared_ptr<const ws::GpuVolume> finished;
  while (begun && !finished) {
    const auto run_start = Clock::now();
    auto written = (*begun)->write_until(run_start + ws::kUploadBudget);
    scene->target.finish();
    longest = std::max(longest, ms(Clock::now() - run_start));
    ++runs;
    if (!written) {
      state.SkipWithError(written.error().long_form().c_str());
      return;
    }
    finished = *written;
  }
  state.counters["MB"] = static_cast<double>(volume.voxels.size()) * 4 / 1e6;
  state.counters["create_ms"] = ms(created - start);
  state.counters["longest_run_ms"] = longest;
  state.counters["runs"] = runs;
}

const char* mode_name(ResliceMode mode) {
  switch (mode) {
    case ResliceMode::Mpr:
      return "mpr";
    case ResliceMode::Mip:
      return "mip";
    case ResliceMode::MinIp:
      return "minip";
    case ResliceMode::Average:
      return "average";
    case ResliceMode::Surface:
      return "surface";
    case ResliceMode::Volume:
      break;
  }
  return "volume";
}

void register_benchmarks() {
  const Rect full{0, 0, kWindowWidth, kWindowHeight};
  const std::vector<Rect> mpr = mpr_layout();
  const View views[] = {kAxial, kCoronal, kSagittal};
  for (const ResliceMode mode :
       {ResliceMode::Mpr, ResliceMode::Mip, ResliceMode::MinIp, ResliceMode::Average}) {
    const std::string name = std::string("reslice/") + mode_name(mode);
    std::vector<Pane> layout;
    for (std::size_t i = 0; i < mpr.size(); ++i) {
      layout.push_back({mpr[i], pane_params(views[i], mpr[i], mode)});
    }
    const int iterations = mode == ResliceMode::Mpr ? 30 : 4;
    benchmark::RegisterBenchmark((name + "/1260x820").c_str(), frames,
                                 std::vector<Pane>{{full, pane_params(kCoronal, full, mode)}}, true)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/mpr_layout").c_str(), frames, layout, true)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  const Rect three_d = kInner;
  for (const ResliceMode mode : {ResliceMode::Surface, ResliceMode::Volume}) {
    for (const bool skip : {true, false}) {
      const std::string name =
          std::string("reslice/") + mode_name(mode) + (skip ? "/skipping" : "/no_skipping");
      benchmark::RegisterBenchmark((name + "/1260x820").c_str(), frames,
                                   std::vector<Pane>{{full, pane_params(camera_view(), full, mode)}}, skip)
          ->Iterations(2)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark((name + "/3d_layout").c_str(), frames,
                                   std::vector<Pane>{{three_d, pane_params(camera_view(), three_d, mode)}},
                                   skip)
          ->Iterations(2)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("upload_volume_textures/512x512x300", upload, kSlices)
      ->Iterations(2)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("upload_volume_textures/512x512x768", upload, kTallSlices)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  use_all_cores_for_llvmpipe();
  scene = make_scene();
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The toolkit's renderer goes with the reslicing renderer, while the GL and toolkit contexts still exist.
  scene.reset();
  ImGui::DestroyContext();
  return 0;
}
