// The reslicing pipeline drawn offscreen and read back: every mode against the processor reference, brick
// skipping that changes no pixel, the plane mode against the DICOM frame view, the sRGB target, the views
// that sample nothing, and the upload's refusals.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "render/dicom_view_gpu_fixtures.h"
#include "support/gated_storage.h"
#include "support/gl_harness.h"
#include "workstation/reslice.h"
#include "workstation/reslice_reference.h"
#include "workstation/vec3.h"

namespace corvane::workstation {
namespace {

namespace gui = platform::gui;
using corvane::testing::GlHarness;
using corvane::testing::keep_screenshot;
using corvane::testing::make_gl_harness;
using corvane::testing::pixel_at;
using testing::make_reference_volume;
using testing::reference_fragment;
using testing::ReferenceVolume;

// Draws small synthetic volumes through the reslicing pipeline offscreen and checks the pixels
// read back. A test makes a harness with a renderer, uploads a volume with its brick maxima, fills
// a parameter record and draws one frame per record. The result is compared with a processor
// reference, with another drawing of the same data, or with plain black. Most volumes have voxels
// of one millimetre, so distances and voxel coordinates can be used interchangeably. Since two
// black images would agree, comparisons that could pass on empty output also count the pixels that
// show something.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// As a brick's maximum this lies above any finite threshold, so that brick can never be skipped.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A harness and the renderer on it; both null when either cannot be made.
struct Drawing {
  // Members are destroyed in reverse order, so the renderer is let go before the harness it was
  // made on.
  std::unique_ptr<GlHarness> harness;
  std::shared_ptr<ResliceRenderer> renderer;
  explicit operator bool() const { return harness && renderer; }
};

// Failure comes back as a Drawing that tests false, so callers must assert on it before use. The
// error is read only when the expectation fails, which is when there is one.
Drawing make_drawing(const corvane::testing::GlHarnessOptions& options = {}) {
  Drawing drawing{make_gl_harness(options), nullptr};
  if (drawing.harness) {
    auto renderer = create_reslice_pipeline(drawing.harness->render_state());
    EXPECT_TRUE(renderer) << renderer.error().debug_form();
    drawing.renderer = renderer ? std::move(*renderer) : nullptr;
  }
  return drawing;
}

// Returns null after recording a failure, so callers must assert on the result before
// dereferencing it.
std::shared_ptr<const GpuVolume> upload(const Drawing& d, const ReferenceVolume& volume) {
  auto gpu = d.renderer->upload_volume_textures(volume.volume, volume.maxima);
  EXPECT_TRUE(gpu) << gpu.error().long_form();
  return gpu ? std::move(*gpu) : nullptr;
}

// One frame with the pane over the whole framebuffer.
RgbaBuffer draw(const Drawing& d, const GpuVolume& volume, const ResliceParams& params) {
  return d.harness->run_frame([&] {
    const ImVec2 size(static_cast<float>(d.harness->width()), static_cast<float>(d.harness->height()));
    const auto drawn = draw_reslice_view(*d.renderer, *ImGui::GetForegroundDrawList(), ImVec2(0, 0), size,
                                         volume, 0, params);
    EXPECT_TRUE(drawn) << drawn.error().long_form();
  });
}

// Rounds to the nearest step rather than cutting off: 0.5 becomes 127.5 and then 128.
int to_byte(float value) {
  return static_cast<int>(std::lround(value * 255.0f));
}

// Pixels more than one step of 255 away from the reference in any channel, or not opaque.
int reference_mismatches(const RgbaBuffer& pixels, const ResliceParams& params,
                         const ReferenceVolume& volume) {
  int mismatches = 0;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      // The reference is evaluated at the pixel's centre, where the rasteriser evaluates the
      // fragment: pixel 0 of 64 lies at 0.5 / 64, not at 0.
      const auto expected = reference_fragment(params, volume, (static_cast<float>(x) + 0.5f) / pixels.width,
                                               (static_cast<float>(y) + 0.5f) / pixels.height);
      const auto rgba = pixel_at(pixels, x, y);
      bool differs = rgba[3] != 255;
      for (int c = 0; c < 3; ++c) {
        // One step of slack absorbs rounding differences between processor and GPU arithmetic.
        differs = differs || std::abs(rgba[c] - to_byte(expected[c])) > 1;
      }
      mismatches += differs ? 1 : 0;
    }
  }
  return mismatches;
}

// A pixel that is black but not opaque counts too, so a result of 0 means that opaque black was
// written everywhere.
int non_black(const RgbaBuffer& pixels) {
  int count = 0;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      const auto rgba = pixel_at(pixels, x, y);
      count += rgba[0] != 0 || rgba[1] != 0 || rgba[2] != 0 || rgba[3] != 255 ? 1 : 0;
    }
  }
  return count;
}

// 32³ voxels: a bright blob off the centre on a slope, and a column of padding the blob reaches into.
ReferenceVolume blob_volume() {
  // The peak at (14, 17, 15) is 1200 - 100 + 42 = 1142, while far away only -100 + 3i is left, at
  // most -7. The usual threshold of 400 is therefore crossed roughly seven voxels from the peak.
  return make_reference_volume(32, 32, 32, [](float i, float j, float k) {
    if (i < 8 && j < 12) {
      return kNaN;
    }
    const float r2 = (i - 14) * (i - 14) + (j - 17) * (j - 17) + (k - 15) * (k - 15);
    return 1200 * std::exp(-r2 / 50) - 100 + 3 * i;
  });
}

// The default size equals the default framebuffer of 64 × 48, so one point covers one pixel.
struct Pane {
  Vec3 center;
  Vec3 normal;
  float width = 64;  // points
  float height = 48;
  float scale = 1.6f;  // points per millimetre
};

// The record of a pane looking along `normal` (voxel coordinates are millimetres here), with the
// workstation's usual window and 3D settings.
ResliceParams pane_params(const Pane& pane, ResliceMode mode, float slab = 6) {
  const Vec3 n = normalize(pane.normal);
  // The normal must not be parallel to y, or this cross product is zero and has no direction. For
  // an axial normal (0, 0, 1) it gives +x across and, below, +y down.
  const Vec3 h = normalize(cross(Vec3{0, 1, 0}, n));
  const Vec3 v = cross(n, h);
  // The edge vectors span the whole pane in millimetres: by default 64 / 1.6 = 40 across and 48 /
  // 1.6 = 30 down.
  const Vec3 across = h * (pane.width / pane.scale);
  const Vec3 down = v * (pane.height / pane.scale);
  const bool cast = mode == ResliceMode::Surface || mode == ResliceMode::Volume;
  ResliceParams p;
  p.origin = {pane.center.x, pane.center.y, pane.center.z, 0};
  p.horizontal = {across.x, across.y, across.z, 1};
  p.vertical = {down.x, down.y, down.z, 1};
  // The fourth number is the distance between samples. Casting modes step through the whole
  // volume, while plane modes limit the step by the slab's thickness.
  p.ray = {n.x, n.y, n.z, cast ? camera_sampling_step(1) : plane_sampling_step(1, slab)};
  // Window centre and width, then the threshold at which a surface is found.
  p.window = {300, 900, 400, 0};
  // The third number is the clip depth along the ray, measured from the centre. Minus half the
  // extent of a 32-voxel cube puts it at the near side, so nothing is cut off: -16 for an axial
  // ray.
  p.draw = {static_cast<float>(mode), slab, -0.5f * 32 * (std::abs(n.x) + std::abs(n.y) + std::abs(n.z)),
            0.08f};
  p.flags = {0, 0, 0, 1};
  return p;
}

// Tilted and placed off the voxel grid, so samples fall between voxels and interpolation is tested
// on all three axes.
const Pane kOblique{{15.3f, 15.6f, 15.45f}, {0.3f, -0.2f, 1}};

TEST(ResliceGpu, EveryModeMatchesTheReference) {
  const Drawing d = make_drawing();
  ASSERT_TRUE(d);
  const ReferenceVolume volume = blob_volume();
  const auto gpu = upload(d, volume);
  ASSERT_TRUE(gpu);
  struct Case {
    std::string name;
    ResliceMode mode;
    float voi;
    bool invert = false;
    float slab = 6;
    float opacity = 0.08f;
  };
  // The 40 mm slab reaches 20 mm either way from the centre, about 18.8 along z, and so leaves the
  // 32-voxel cube at both ends. Samples out there must not affect the maximum.
  const Case cases[] = {
      {"plane, linear", ResliceMode::Mpr, 0},
      {"plane, linear exact, inverted", ResliceMode::Mpr, 1, true},
      {"plane, sigmoid", ResliceMode::Mpr, 2},
      {"maximum", ResliceMode::Mip, 1},
      {"maximum over a thick slab", ResliceMode::Mip, 1, false, 40},
      {"minimum", ResliceMode::MinIp, 0},
      {"average", ResliceMode::Average, 2, true},
      {"surface", ResliceMode::Surface, 1},
      {"volume", ResliceMode::Volume, 1},
      {"dense volume, opaque after a few steps", ResliceMode::Volume, 1, false, 6, 3},
  };
  for (const Case& c : cases) {
    ResliceParams params = pane_params(kOblique, c.mode, c.slab);
    params.flags[0] = c.invert ? 1 : 0;
    params.flags[3] = c.voi;
    params.draw[3] = c.opacity;
    const RgbaBuffer pixels = draw(d, *gpu, params);
    // Guards against a pass in which shader and reference agree only because both show nothing.
    EXPECT_GT(non_black(pixels), 100) << c.name;
    const int mismatches = reference_mismatches(pixels, params, volume);
    EXPECT_EQ(mismatches, 0) << c.name;
    keep_screenshot("reslice " + c.name, pixels);
  }
}

TEST(ResliceGpu, AnUploadInRunsDrawsAsTheWholeUpload) {
  const Drawing d = make_drawing();
  ASSERT_TRUE(d);
  const ReferenceVolume volume = blob_volume();
  const auto whole = upload(d, volume);
  auto begun = d.renderer->begin_volume_upload(volume.volume, volume.maxima);
  ASSERT_TRUE(whole && begun) << begun.error().long_form();
  // A deadline already past: one slice per run, and the volume with the last.
  std::shared_ptr<const GpuVolume> runs;
  for (std::uint64_t slice = 0; slice < volume.volume.geometry.slices; ++slice) {
    auto written = (*begun)->write_until(std::chrono::steady_clock::time_point::min());
    ASSERT_TRUE(written) << written.error().long_form();
    EXPECT_EQ(*written == nullptr, slice + 1 < volume.volume.geometry.slices) << slice;
    runs = *written;
  }
  ASSERT_TRUE(runs);
  for (const ResliceMode mode : {ResliceMode::Mpr, ResliceMode::Mip, ResliceMode::Surface}) {
    const ResliceParams params = pane_params(kOblique, mode);
    const RgbaBuffer drawn = draw(d, *runs, params);
    EXPECT_GT(non_black(drawn), 100) << static_cast<int>(mode);
    EXPECT_EQ(drawn.data, draw(d, *whole, params).data) << static_cast<int>(mode);
  }
}

TEST(ResliceGpu, AnUploadWaitsForVoxelsMadeInTheBackgroundAndDrawsAsTheWholeUpload) {
  const Drawing d = make_drawing();
  ASSERT_TRUE(d);
  corvane::testing::GatedStorage storage(d.harness->context());
  ASSERT_NE(storage.thread, nullptr);
  gui::RenderState state = d.harness->render_state();
  state.device = gui::GpuDevice(state.device.limits(), storage.thread);
  auto renderer = create_reslice_pipeline(state);
  ASSERT_TRUE(renderer) << renderer.error().long_form();
  const ReferenceVolume volume = blob_volume();
  const auto whole = upload(d, volume);
  auto begun = (*renderer)->begin_volume_upload(volume.volume, volume.maxima);
  ASSERT_TRUE(whole && begun) << begun.error().long_form();
  // Frames with room for every slice install nothing while the voxels' storage is not made.
  using Clock = std::chrono::steady_clock;
  for (int frame = 0; frame < 3; ++frame) {
    auto written = (*begun)->write_until(Clock::now() + std::chrono::milliseconds(25));
    ASSERT_TRUE(written) << written.error().long_form();
    EXPECT_EQ(*written, nullptr) << frame;
  }
  storage.open();
  std::shared_ptr<const GpuVolume> runs;
  std::uint64_t frames = 0;
  for (const auto limit = Clock::now() + std::chrono::seconds(10); !runs && Clock::now() < limit; ++frames) {
    auto written = (*begun)->write_until(Clock::time_point::min());
    ASSERT_TRUE(written) << written.error().long_form();
    runs = *written;
  }
  ASSERT_TRUE(runs);
  // One slice per frame once the storage is there.
  EXPECT_GE(frames, volume.volume.geometry.slices);
  for (const ResliceMode mode : {ResliceMode::Mpr, ResliceMode::Mip, ResliceMode::Surface}) {
    const ResliceParams params = pane_params(kOblique, mode);
    const RgbaBuffer drawn = d.harness->run_frame([&] {
      const ImVec2 size(static_cast<float>(d.harness->width()), static_cast<float>(d.harness->height()));
      const auto painted = draw_reslice_view(**renderer, *ImGui::GetForegroundDrawList(), ImVec2(0, 0), size,
                                             *runs, 0, params);
      EXPECT_TRUE(painted) << painted.error().long_form();
    });
    EXPECT_GT(non_black(drawn), 100) << static_cast<int>(mode);
    EXPECT_EQ(drawn.data, draw(d, *whole, params).data) << static_cast<int>(mode);
  }
}

TEST(ResliceGpu, EachCellKeepsItsOwnRecordAndTakesANewOneEveryFrame) {
  const Drawing d = make_drawing();
  ASSERT_TRUE(d);
  const auto gpu = upload(d, blob_volume());
  ASSERT_TRUE(gpu);
  const float w = static_cast<float>(d.harness->width());
  const float h = static_cast<float>(d.harness->height());
  // Pane cells over the two halves of the framebuffer, drawn in one frame.
  const auto frame = [&](std::size_t left_cell, const ResliceParams& left, std::size_t right_cell,
                         const ResliceParams& right) {
    return d.harness->run_frame([&] {
      ImDrawList& list = *ImGui::GetForegroundDrawList();
      EXPECT_TRUE(draw_reslice_view(*d.renderer, list, {0, 0}, {w / 2, h}, *gpu, left_cell, left));
      EXPECT_TRUE(draw_reslice_view(*d.renderer, list, {w / 2, 0}, {w, h}, *gpu, right_cell, right));
    });
  };
  const ResliceParams plane = pane_params(kOblique, ResliceMode::Mpr);
  const ResliceParams maximum = pane_params(kOblique, ResliceMode::Mip);
  const RgbaBuffer first = frame(0, plane, 1, maximum);
  const RgbaBuffer swapped = frame(0, maximum, 1, plane);
  // The same records through cells drawn for the first time.
  EXPECT_EQ(first.data, frame(2, plane, 3, maximum).data);
  EXPECT_EQ(swapped.data, frame(4, maximum, 5, plane).data);
  EXPECT_NE(first.data, swapped.data);
}

TEST(ResliceGpu, SkippingEmptyBricksChangesNoPixel) {
  const Drawing d = make_drawing();
  ASSERT_TRUE(d);
  const ReferenceVolume volume = blob_volume();
  ReferenceVolume unskippable = blob_volume();
  // The voxels stay the same and only the maxima change, so any difference between the two
  // drawings comes from skipping.
  std::ranges::fill(unskippable.maxima.values, kInf);
  const auto skipping = upload(d, volume);
  const auto walking = upload(d, unskippable);
  ASSERT_TRUE(skipping && walking);
  // The fixture must hold bricks to skip: most lie below the threshold of 400.
  EXPECT_GT(std::ranges::count_if(volume.maxima.values, [](float m) { return m < 400; }), 32);
  for (const ResliceMode mode : {ResliceMode::Surface, ResliceMode::Volume}) {
    const ResliceParams params = pane_params(kOblique, mode);
    const RgbaBuffer skipped = draw(d, *skipping, params);
    const RgbaBuffer walked = draw(d, *walking, params);
    // Demands that more than an eighth of the pane, 384 pixels, shows something, or the equality
    // below would prove little.
    EXPECT_GT(non_black(walked), 64 * 48 / 8);
    // Compared byte for byte, without the usual step of slack: after a skip the ray must go on at
    // the same sample positions as if it had walked there.
    EXPECT_EQ(skipped.data, walked.data) << "mode " << static_cast<int>(mode);
  }
}

TEST(ResliceGpu, PlaneModeShowsTheGreysOfTheDicomFrameView) {
  // A 64 × 32 pane over a 64 × 32 slice: every fragment centre lands on a voxel centre of slice 1.
  const Drawing d = make_drawing({.width = 64, .height = 32});
  ASSERT_TRUE(d);
  // Neighbouring pixels differ by 7.3 and neighbouring slices by 5000, so a sample taken slightly
  // off slice 1 would show clearly.
  const auto value = [](float i, float j, float k) { return -200 + 7.3f * (j * 64 + i) + 5000 * (k - 1); };
  const ReferenceVolume volume = make_reference_volume(64, 32, 3, value);
  const auto gpu = upload(d, volume);
  ASSERT_TRUE(gpu);
  render::testing::FrameSamples frame{64, 32, {}, {0}};
  // Rows are the outer loop because the frame stores its pixels row by row.
  for (int j = 0; j < 32; ++j) {
    for (int i = 0; i < 64; ++i) {
      frame.pixels.push_back(value(static_cast<float>(i), static_cast<float>(j), 1));
    }
  }
  const render::DicomViewPipeline view = render::testing::make_pipeline(*d.harness, false);
  const render::FrameGpuState frame_gpu = render::testing::upload_frame(*d.harness, view, frame, {});
  const render::ScreenRect screen{{0, 0}, {64, 32}};

  ResliceParams params;
  // The origin is the pane's centre. The first fragment lies at 31.5 + (0.5 / 64 - 0.5) × 64 = 0,
  // exactly on the first voxel.
  params.origin = {31.5f, 15.5f, 1, 0};
  params.horizontal = {64, 0, 0, 1};
  params.vertical = {0, 32, 0, 1};
  params.ray = {0, 0, 1, 0.65f};
  for (const std::int32_t function : {0, 1, 2}) {
    // The narrowest window acts as a step: sample 619 is 4318.7 and lies below the centre, sample
    // 620 is 4326 and lies above it. Widths up to 1 matter because DICOM's linear function divides
    // by the width minus one.
    for (const float width : {0.001f, 0.5f, 1.0f, 1.5f, 900.0f, 20000.0f}) {
      for (const bool invert : {false, true}) {
        // A centre between two samples: the step of a narrow window falls between pixels.
        const render::VoiWindow window{function, 4321.35f, width};
        params.window = {window.center, window.width, 0, 0};
        params.flags = {invert ? 1.0f : 0.0f, 0, 0, static_cast<float>(function)};
        const RgbaBuffer resliced = draw(d, *gpu, params);
        const RgbaBuffer framed = d.harness->run_frame([&] {
          render::paint_dicom_view(view, *ImGui::GetForegroundDrawList(), screen, screen, frame_gpu, window,
                                   invert);
        });
        int mismatches = 0;
        for (std::uint32_t y = 0; y < 32; ++y) {
          for (std::uint32_t x = 0; x < 64; ++x) {
            // Both views draw greys, so one channel is enough to compare them.
            mismatches += std::abs(pixel_at(resliced, x, y)[0] - pixel_at(framed, x, y)[0]) > 1 ? 1 : 0;
          }
        }
        EXPECT_EQ(mismatches, 0) << "function " << function << ", width " << width
                                 << (invert ? ", inverted" : "");
      }
    }
  }
}

TEST(ResliceGpu, SrgbTargetShowsTheSameColours) {
  const ReferenceVolume volume = blob_volume();
  const ResliceMode modes[] = {ResliceMode::Mpr, ResliceMode::Average, ResliceMode::Surface,
                               ResliceMode::Volume};
  // Index 0 holds the images from the linear target, index 1 those from the sRGB one. They are
  // kept here because each harness ends with its pass of the loop.
  std::vector<RgbaBuffer> shown[2];
  for (const bool srgb : {false, true}) {
    const Drawing d = make_drawing({.srgb = srgb});
    ASSERT_TRUE(d);
    // Without this check, a harness that fell back to a linear target would have the test compare
    // two equal setups.
    ASSERT_EQ(d.harness->target_is_srgb(), srgb);
    const auto gpu = upload(d, volume);
    ASSERT_TRUE(gpu);
    for (const ResliceMode mode : modes) {
      shown[srgb ? 1 : 0].push_back(draw(d, *gpu, pane_params(kOblique, mode)));
    }
  }
  for (std::size_t m = 0; m < std::size(modes); ++m) {
    const RgbaBuffer& linear = shown[0][m];
    const RgbaBuffer& encoded = shown[1][m];
    int mismatches = 0;
    for (std::uint32_t y = 0; y < linear.height; ++y) {
      for (std::uint32_t x = 0; x < linear.width; ++x) {
        for (int c = 0; c < 3; ++c) {
          // This counts channels, not pixels. The slack of one step covers the rounding of the
          // sRGB conversion.
          mismatches += std::abs(pixel_at(linear, x, y)[c] - pixel_at(encoded, x, y)[c]) > 1 ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "mode " << static_cast<int>(modes[m]);
  }
}

TEST(ResliceGpu, ViewsThatSampleNothingAreBlack) {
  const Drawing d = make_drawing();
  ASSERT_TRUE(d);
  // 16³ voxels of 1000, which every window here shows white and every threshold finds, with slices 6 to 9
  // all padding.
  const ReferenceVolume volume = make_reference_volume(
      16, 16, 16, [](float, float, float k) { return k >= 6 && k <= 9 ? kNaN : 1000.0f; });
  const auto gpu = upload(d, volume);
  ASSERT_TRUE(gpu);
  const auto params = [](Vec3 center, Vec3 normal, ResliceMode mode, float slab = 2) {
    // At one point per millimetre the 15 × 12 pane centred on 7.5 spans x from 0 to 15, within the
    // outer voxel centres. A visible case must therefore fill every pixel.
    ResliceParams p = pane_params({center, normal, 15, 12, 1}, mode, slab);
    p.window = {0, 10, 0, 0};
    return p;
  };
  const Vec3 axial{0, 0, 1};
  struct Case {
    std::string name;
    ResliceParams params;
    bool black = true;
  };
  std::vector<Case> cases = {
      {"a slab inside the volume shows white", params({7.5f, 7.5f, 3}, axial, ResliceMode::Mip), false},
      {"a surface inside the volume shows", params({7.5f, 7.5f, 7.5f}, axial, ResliceMode::Surface), false},
      {"a slab of padding only", params({7.5f, 7.5f, 7.5f}, axial, ResliceMode::Mip)},
      {"an average over padding only", params({7.5f, 7.5f, 7.5f}, axial, ResliceMode::Average)},
      {"a plane beyond the last slice", params({7.5f, 7.5f, 15.5f}, axial, ResliceMode::Mpr)},
      {"a plane amid padding", params({7.5f, 7.5f, 7.5f}, axial, ResliceMode::Mpr)},
      {"a ray parallel to a face outside it", params({40, 7.5f, 7.5f}, axial, ResliceMode::Surface)},
      {"a ray that passes the box", params({-30, 7.5f, -100}, {0.1f, 0, 1}, ResliceMode::Volume)},
  };
  ResliceParams clipped = params({7.5f, 7.5f, 7.5f}, axial, ResliceMode::Surface);
  // From the centre at 7.5 the far face is only 8 mm away, so a clip at 20 leaves no part of the
  // ray to sample.
  clipped.draw[2] = 20;
  cases.push_back({"a clip past the far face", clipped});
  for (const ResliceMode mode : {ResliceMode::Surface, ResliceMode::Volume}) {
    // The centre lies among voxels of 1000, so a shader that kept sampling in place would show
    // them instead of black.
    ResliceParams still = params({7.5f, 7.5f, 3}, axial, mode);
    still.ray = {0, 0, 0, 0.75f};
    cases.push_back({"a ray without direction, mode " + std::to_string(static_cast<int>(mode)), still});
  }
  // The pane sits at slice 3, where the plane mode would show white, so black here proves that an
  // unknown mode draws nothing. NaN is tried because it fails every ordered comparison.
  for (const float mode : {7.0f, -1.0f, kNaN}) {
    ResliceParams unknown = params({7.5f, 7.5f, 3}, axial, ResliceMode::Mpr);
    unknown.draw[0] = mode;
    cases.push_back({"mode " + std::to_string(mode), unknown});
  }
  for (const Case& c : cases) {
    const RgbaBuffer pixels = draw(d, *gpu, c.params);
    if (c.black) {
      EXPECT_EQ(non_black(pixels), 0) << c.name;
    } else {
      // The count must be the whole framebuffer, so a visible case may not leave a single pixel
      // black.
      EXPECT_EQ(non_black(pixels), 64 * 48) << c.name;
    }
  }
}

TEST(ResliceGpu, AVolumeOneVoxelThickIsSampledAndCrossed) {
  const Drawing d = make_drawing();
  ASSERT_TRUE(d);
  // One slice (and one brick) deep: the box has no depth along the slice axis.
  const ReferenceVolume volume =
      make_reference_volume(20, 13, 1, [](float i, float j, float) { return 60 * i - 30 * j; });
  const auto gpu = upload(d, volume);
  ASSERT_TRUE(gpu);
  for (const ResliceMode mode :
       {ResliceMode::Mpr, ResliceMode::Mip, ResliceMode::Surface, ResliceMode::Volume}) {
    ResliceParams params = pane_params({{9.5f, 6, 0}, {0, 0, 1}, 64, 48, 3}, mode, 4);
    params.draw[2] = -5;
    params.draw[3] = 2;
    const RgbaBuffer pixels = draw(d, *gpu, params);
    EXPECT_GT(non_black(pixels), 100) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(reference_mismatches(pixels, params, volume), 0) << "mode " << static_cast<int>(mode);
  }
}

TEST(ResliceGpu, UploadRefusesWhatTheDeviceCannotHold) {
  auto harness = make_gl_harness();
  ASSERT_TRUE(harness);
  gui::RenderState state = harness->render_state();
  state.device = gui::GpuDevice(gui::GpuLimits{2048, 16});
  auto renderer = create_reslice_pipeline(state);
  ASSERT_TRUE(renderer) << renderer.error().long_form();
  EXPECT_EQ((*renderer)->max_texture_side(), 16u);
  const auto flat = [](float, float, float) { return 1.0f; };
  const ReferenceVolume at_limit = make_reference_volume(16, 16, 16, flat);
  EXPECT_TRUE((*renderer)->upload_volume_textures(at_limit.volume, at_limit.maxima));
  const std::array<std::uint32_t, 3> over_limit[] = {{17, 2, 2}, {2, 17, 2}, {2, 2, 17}};
  for (const auto& [columns, rows, slices] : over_limit) {
    const ReferenceVolume volume = make_reference_volume(columns, rows, slices, flat);
    const auto refused = (*renderer)->upload_volume_textures(volume.volume, volume.maxima);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), texture_limit_error().message());
  }
  // A volume without slices, and samples or maxima that do not fit the volume's size.
  const ReferenceVolume empty = make_reference_volume(4, 4, 0, flat);
  EXPECT_FALSE((*renderer)->upload_volume_textures(empty.volume, empty.maxima));
  ReferenceVolume short_volume = make_reference_volume(4, 4, 4, flat);
  short_volume.volume.voxels.pop_back();
  EXPECT_FALSE((*renderer)->upload_volume_textures(short_volume.volume, short_volume.maxima));
  ReferenceVolume short_maxima = make_reference_volume(9, 4, 4, flat);
  short_maxima.maxima.columns = 1;
  EXPECT_FALSE((*renderer)->upload_volume_textures(short_maxima.volume, short_maxima.maxima));
}

}  // namespace
}  // namespace corvane::workstation
