// The DICOM frame view on the processor side: where a frame is painted and the uniform it gets, and the
// windowing table through the processor reference of the shader.
#include "render/dicom_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "render/dicom_view_reference.h"

namespace corvane::render {
namespace {

TEST(DicomViewPlacement, VisiblePartAsTextureCoordinates) {
  // The view is 400 by 300 points. Expected coordinates are the visible edges' offsets into the
  // image over its size: for the image from x -300 to 900, the view's edges 100 and 500 give 400 /
  // 1200 and 800 / 1200.
  const ScreenRect view{{100, 50}, {500, 350}};
  struct Case {
    std::string name;
    ScreenRect image;
    // Left, top, right, bottom; nullopt where the image has no area inside the view, so sharing an
    // edge is not enough.
    std::optional<std::array<float, 4>> uv;
  };
  const Case cases[] = {
      {"wholly inside", {{200, 100}, {300, 200}}, std::array{0.0f, 0.0f, 1.0f, 1.0f}},
      {"only the lower-right quarter", {{-100, -50}, {300, 150}}, std::array{0.5f, 0.5f, 1.0f, 1.0f}},
      {"larger than the view", {{-300, -550}, {900, 650}}, std::array{1.0f / 3, 0.5f, 2.0f / 3, 0.75f}},
      {"right of the view", {{600, 100}, {700, 200}}, std::nullopt},
      {"touching the view's left edge", {{0, 100}, {100, 200}}, std::nullopt},
      {"no width", {{200, 100}, {200, 200}}, std::nullopt},
      {"upside down", {{200, 200}, {300, 100}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto placement = place_dicom_view(view, c.image, {1, 40, 400}, {}, false, false);
    ASSERT_EQ(placement.has_value(), c.uv.has_value()) << c.name;
    if (placement) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(placement->params.image[i], (*c.uv)[i]) << c.name << " " << i;
      }
    }
  }
  // The window and lookup numbers all differ, so two fields swapped on the way into the uniform
  // would show below.
  const auto partial =
      place_dicom_view(view, {{-100, -50}, {300, 150}}, {2, 40, 400}, {-1024, 4095, 256}, true, true);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->visible.min, (ScreenPoint{100, 50}));
  EXPECT_EQ(partial->visible.max, (ScreenPoint{300, 150}));
  const DicomViewParams& p = partial->params;
  EXPECT_EQ(p.center, 40);
  EXPECT_EQ(p.width, 400);
  EXPECT_EQ(p.first, -1024);
  EXPECT_EQ(p.maximum, 4095);
  EXPECT_EQ(p.entries, 256u);
  EXPECT_EQ(p.voi_function, 2u);
  EXPECT_EQ(p.invert, 1u);
  EXPECT_EQ(p.srgb_target, 1u);
}

TEST(DicomViewReference, WindowCases) {
  for (const testing::WindowCase& c : testing::window_cases()) {
    // Image and view coincide, so the coordinates run 0 to 1 and the middle (0.5, 0.5) lands on
    // texel 0, the frame's one sample.
    const ScreenRect rect{{0, 0}, {1, 1}};
    const auto placement = place_dicom_view(rect, rect, c.window, c.lut, c.invert, false);
    ASSERT_TRUE(placement) << c.name;
    // Every case gets the five-word table, but function 3 alone reads it; a claimed count of 900
    // is cut to 5, stopping the index at 4.
    const testing::FrameSamples frame{1, 1, {c.sample}, testing::kCaseLut};
    EXPECT_NEAR(testing::reference_grey(placement->params, frame, 0.5f, 0.5f), c.grey, 1e-6) << c.name;
  }
}

TEST(DicomViewReference, SrgbTargetsGetTheDecodedGrey) {
  DicomViewParams params;
  params.image = {0, 0, 1, 1};
  // Width 1 around centre 0.5 passes the sample through unchanged, leaving the sRGB step alone to
  // turn 0.5 into (0.555 / 1.055)^2.4, about 0.214.
  params.voi_function = 1;
  params.center = 0.5f;
  params.width = 1;
  params.srgb_target = 1;
  const testing::FrameSamples frame{1, 1, {0.5f}};
  EXPECT_NEAR(testing::reference_grey(params, frame, 0.5f, 0.5f), 0.2140411f, 1e-6);
}

}  // namespace
}  // namespace corvane::render
