// The "DICOM view" pipeline drawn offscreen and read back: the shader against the processor reference for
// every window function, the windowing table (lookup edges, non-finite samples, zero widths, inversion), an
// sRGB target, and the paint step inside a toolkit frame with the image partly outside the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <imgui.h>

#include "render/dicom_view_gpu_fixtures.h"
#include "render/dicom_view_pipeline.h"
#include "render/dicom_view_reference.h"
#include "support/gl_harness.h"

namespace corvane::render {
namespace {

namespace gui = platform::gui;
using corvane::testing::GlHarness;
using corvane::testing::keep_screenshot;
using corvane::testing::make_gl_harness;
using corvane::testing::pixel_at;
using testing::FrameSamples;
using testing::make_pipeline;
using testing::upload_frame;

// Rounds to the nearest byte, with halves going up for the greys used here: 0.25 gives 63.75 and
// so 64, 0.5 gives 127.5 and so 128, 0.75 gives 191.25 and so 191.
int to_byte(float grey) {
  return static_cast<int>(std::lround(grey * 255.0f));
}

TEST(DicomViewGpu, ShaderMatchesTheReferenceForEveryFunction) {
  // A 13 × 6 frame (odd width) over a 64 × 48 framebuffer: no fragment centre falls on a texel border.
  auto harness = make_gl_harness();
  // The harness is dereferenced from here on, so the test has to stop if it could not be made.
  ASSERT_TRUE(harness);
  const DicomViewPipeline pipeline = make_pipeline(*harness, false);
  FrameSamples frame{13, 6, {}, {}};
  // The samples rise from -200 to about 362, well past both ends of the window of width 250 around
  // 60, so the clamped ends are compared as well as the ramp.
  for (std::uint32_t i = 0; i < frame.width * frame.height; ++i) {
    frame.pixels.push_back(-200.0f + 7.3f * static_cast<float>(i));
  }
  // Non-finite samples replace three ordinary ones, in separate texels, so the shader's handling
  // of them is compared with the reference too.
  frame.pixels[5] = testing::kNaN;
  frame.pixels[20] = testing::kInf;
  frame.pixels[40] = -testing::kInf;
  // The words climb in steps of 37 and wrap at 4096: entry 110 is 4070 and entry 111 is 11.
  // Neighbours therefore differ clearly, and reading the wrong entry shows up in the grey.
  for (std::uint32_t i = 0; i < 300; ++i) {
    frame.lut.push_back((i * 37) % 4096);
  }
  // The last number, 300, has to match the count of words pushed above.
  const DicomLutRange lut{-120, 4095, 300};
  const ScreenRect screen{{0, 0}, {64, 48}};
  for (const std::int32_t function : {0, 1, 2, 3}) {
    for (const bool invert : {false, true}) {
      const FrameGpuState gpu = upload_frame(*harness, pipeline, frame, lut);
      const VoiWindow window{function, 60, 250};
      const RgbaBuffer pixels = harness->run_frame([&] {
        paint_dicom_view(pipeline, *ImGui::GetForegroundDrawList(), screen, screen, gpu, window, invert);
      });
      // The placement is worked out from the same rectangles, window, lookup range and inversion
      // that were just painted, so the reference and the shader start from equal parameters.
      const auto placement = place_dicom_view(screen, screen, window, lut, invert, false);
      ASSERT_TRUE(placement);
      int mismatches = 0;
      for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
          // Adding 0.5 samples at the pixel's centre, as the rasteriser does. Across, the texel
          // position is (2x + 1) × 13 / 128, which is never whole, so both sides pick the same
          // texel.
          const float grey =
              testing::reference_grey(placement->params, frame, (x + 0.5f) / 64, (y + 0.5f) / 48);
          const auto rgba = pixel_at(pixels, x, y);
          // One step of difference is allowed for rounding between GPU and processor. Each bad
          // pixel counts once, however many of its conditions fail.
          mismatches += std::abs(rgba[0] - to_byte(grey)) > 1 || rgba[1] != rgba[0] || rgba[3] != 255;
        }
      }
      // The count is checked once per picture, so a broken shader gives one message rather than up
      // to 64 × 48 = 3072.
      EXPECT_EQ(mismatches, 0) << "function " << function << (invert ? " inverted" : "");
      if (mismatches != 0) {
        keep_screenshot("dicom_view_function_" + std::to_string(function), pixels);
      }
    }
  }
}

TEST(DicomViewGpu, WindowCasesOnTheGpu) {
  // Every case in a cell of its own, each with its own frame and uniform, in one frame.
  auto harness = make_gl_harness();
  ASSERT_TRUE(harness);
  const DicomViewPipeline pipeline = make_pipeline(*harness, false);
  const auto cases = testing::window_cases();
  // The 64 × 48 framebuffer holds 8 columns and 6 rows of 8 × 8 cells; a 49th case would fall
  // below it.
  ASSERT_LE(cases.size(), 48u);
  // The vector keeps every case's GPU state alive until the single frame that draws them all has
  // finished.
  std::vector<FrameGpuState> frames;
  for (const auto& c : cases) {
    // A 1 × 1 frame fills its whole cell with one grey, so a single pixel is enough to judge the
    // case.
    frames.push_back(
        upload_frame(*harness, pipeline, FrameSamples{1, 1, {c.sample}, testing::kCaseLut}, c.lut));
  }
  // Cells fill row by row: case 10 is in column 10 % 8 = 2 and row 10 / 8 = 1, with its corner at
  // (16, 8).
  const auto cell = [](std::size_t i) {
    const float x = static_cast<float>(i % 8) * 8;
    const float y = static_cast<float>(i / 8) * 8;
    return ScreenRect{{x, y}, {x + 8, y + 8}};
  };
  const ScreenRect screen{{0, 0}, {64, 48}};
  const RgbaBuffer pixels = harness->run_frame([&] {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // The view is the whole screen and only the image rectangle changes, so each case is drawn
      // into its own cell.
      paint_dicom_view(pipeline, *ImGui::GetForegroundDrawList(), screen, cell(i), frames[i], cases[i].window,
                       cases[i].invert);
    }
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ScreenRect at = cell(i);
    // Reads the middle of the cell, away from the neighbouring cases.
    const auto rgba =
        pixel_at(pixels, static_cast<std::uint32_t>(at.min.x) + 4, static_cast<std::uint32_t>(at.min.y) + 4);
    EXPECT_NEAR(rgba[0], to_byte(cases[i].grey), 1) << cases[i].name;
    EXPECT_EQ(rgba[3], 255) << cases[i].name;
  }
  keep_screenshot("dicom_view_window_cases", pixels);
}

TEST(DicomViewGpu, SrgbTargetsShowTheComputedGrey) {
  auto harness = make_gl_harness({.width = 8, .height = 8, .srgb = true});
  ASSERT_TRUE(harness);
  // On a target without sRGB encoding this test would prove nothing beyond the other ones.
  ASSERT_TRUE(harness->target_is_srgb());
  // The pipeline must be told that the target is sRGB, because the hardware then encodes whatever
  // the shader writes.
  const DicomViewPipeline pipeline = make_pipeline(*harness, true);
  // Linear exact at centre 0.5, width 1: samples 0.25, 0.5 and 0.75 are greys 0.25, 0.5 and 0.75.
  const FrameSamples frame{4, 1, {0.0f, 0.25f, 0.5f, 0.75f}};
  const FrameGpuState gpu = upload_frame(*harness, pipeline, frame, {});
  const ScreenRect screen{{0, 0}, {8, 8}};
  const RgbaBuffer pixels = harness->run_frame([&] {
    paint_dicom_view(pipeline, *ImGui::GetForegroundDrawList(), screen, screen, gpu, {1, 0.5f, 1}, false);
  });
  // Four texels over 8 pixels are two pixels each, so x 0, 2, 4 and 6 read one texel apiece. If
  // the encoding were not compensated, grey 0.5 would come back as about 188 instead of 128.
  EXPECT_EQ(pixel_at(pixels, 0, 4)[0], 0);
  EXPECT_NEAR(pixel_at(pixels, 2, 4)[0], 64, 1);
  EXPECT_NEAR(pixel_at(pixels, 4, 4)[0], 128, 1);
  EXPECT_NEAR(pixel_at(pixels, 6, 4)[0], 191, 1);
  keep_screenshot("dicom_view_srgb", pixels);
}

TEST(DicomViewGpu, PaintsOnlyTheVisiblePartInsideAToolkitWindow) {
  // A window at (8, 8), 40 × 34 points, shows an image of 64 × 64 points starting 16 points left of and 8
  // above it: a 2 × 1 frame, black then white, splits at screen x 24. Outside the window the clear colour
  // stays.
  auto harness = make_gl_harness({.clear_colour = {1, 0, 0, 1}});
  ASSERT_TRUE(harness);
  const DicomViewPipeline pipeline = make_pipeline(*harness, false);
  const FrameGpuState gpu = upload_frame(*harness, pipeline, FrameSamples{2, 1, {0.0f, 1.0f}}, {});
  // The image is 64 points wide and holds two texels of 32 each, so black ends at -8 + 32 = 24.
  const ScreenRect image{{-8, 0}, {56, 64}};
  const RgbaBuffer pixels = harness->run_frame([&] {
    ImGui::SetNextWindowPos({8, 8});
    ImGui::SetNextWindowSize({40, 34});
    // Padding or a border would take up the window's outermost points, and columns 8 and 47 are
    // checked for image pixels.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // No title bar, scrollbar or background is drawn, so the pixels inside the window come from
    // the image alone.
    ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max{min.x + ImGui::GetWindowWidth(), min.y + ImGui::GetWindowHeight()};
    // The view is taken from the window's actual position and size, while the image reaches beyond
    // it on the left, top, right and bottom.
    paint_dicom_view(pipeline, *ImGui::GetWindowDrawList(), {{min.x, min.y}, {max.x, max.y}}, image, gpu,
                     {1, 0.5f, 1}, false);
    ImGui::End();
    // Both style variables pushed above are popped, as the toolkit requires pushes and pops to
    // balance within the frame.
    ImGui::PopStyleVar(2);
  });
  const auto red = std::array<std::uint8_t, 4>{255, 0, 0, 255};
  const auto black = std::array<std::uint8_t, 4>{0, 0, 0, 255};
  const auto white = std::array<std::uint8_t, 4>{255, 255, 255, 255};
  // The window covers x from 8 to 47 and y from 8 to 41. The checks take pixels just inside and
  // just outside these edges, so an error of one pixel in the clipping is noticed.
  EXPECT_EQ(pixel_at(pixels, 7, 20), red) << "left of the window";
  EXPECT_EQ(pixel_at(pixels, 8, 20), black);
  EXPECT_EQ(pixel_at(pixels, 23, 20), black);
  EXPECT_EQ(pixel_at(pixels, 24, 20), white);
  EXPECT_EQ(pixel_at(pixels, 47, 8), white);
  EXPECT_EQ(pixel_at(pixels, 47, 41), white);
  EXPECT_EQ(pixel_at(pixels, 48, 20), red) << "right of the window";
  EXPECT_EQ(pixel_at(pixels, 20, 7), red) << "above the window";
  EXPECT_EQ(pixel_at(pixels, 20, 42), red) << "below the window";
  keep_screenshot("dicom_view_in_window", pixels);
}

TEST(DicomViewGpu, NothingIsPaintedOutsideTheViewOrWithoutAWindow) {
  auto harness = make_gl_harness({.clear_colour = {1, 0, 0, 1}});
  ASSERT_TRUE(harness);
  const DicomViewPipeline pipeline = make_pipeline(*harness, false);
  const FrameGpuState gpu = upload_frame(*harness, pipeline, FrameSamples{1, 1, {1.0f}}, {});
  const ScreenRect view{{0, 0}, {64, 48}};
  std::size_t commands = 0;
  const RgbaBuffer pixels = harness->run_frame([&] {
    ImDrawList& painter = *ImGui::GetForegroundDrawList();
    // The image starts at x 70, beyond the view's right edge at 64, so the two do not overlap.
    paint_dicom_view(pipeline, painter, view, {{70, 0}, {90, 20}}, gpu, {1, 0.5f, 1}, false);
    // This image fills the view, so only the missing window function can keep it from being
    // painted.
    paint_dicom_view(pipeline, painter, view, view, gpu, {kNoVoiFunction, 0.5f, 1}, false);
    // The count is taken inside the frame, while the draw list still holds this frame's commands.
    commands = static_cast<std::size_t>(painter.CmdBuffer.Size);
  });
  // A toolkit draw list may already hold one empty command before anything is drawn, so one is
  // accepted; a callback would add to it.
  EXPECT_LE(commands, 1u) << "no callback added";
  // The sample 1.0 would show as white here, so red means that the clear colour was left alone.
  EXPECT_EQ(pixel_at(pixels, 32, 24), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace corvane::render
