// The reference grid: cell sizes from either preset table, the line step, the lines of the visible part
// of the image, the label in both languages, and the views that draw nothing.
#include "grid/grid_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvane::grid {
namespace {

using raster::RasterViewGeometry;

// Centre is in image pixels and zoom is screen points per image pixel, so an image x lands on (x -
// cx) × zoom + width / 2. The view's corner stays at the origin, which lets the expected line ends
// below be read straight from that formula.
RasterViewGeometry view_at(double cx, double cy, double zoom, float width, float height) {
  return RasterViewGeometry{cx, cy, zoom, {{0, 0}, {width, height}}};
}

// Language codes as layout_grid takes them; the tests further down pass the bare value 1, because
// they do not look at the label.
constexpr std::uint8_t kChinese = 0;
constexpr std::uint8_t kEnglish = 1;
using Calibration = std::optional<std::pair<double, double>>;

TEST(GridOverlay, CellSizeLineStepAndLabel) {
  struct Case {
    std::string name;
    // Both presets go in on each call, and the calibration decides which is used: with one,
    // physical selects a length (0 is 100 μm, 2 is 500 μm, 3 is 1 mm); without one, pixel selects
    // a pixel count (0 is 128, 2 is 512).
    std::uint8_t physical;
    std::uint8_t pixel;
    double zoom;
    Calibration calibration;
    // Pointer position in image pixels. Rows and columns count from 1 and the far edges are
    // outside: with cells of 1000 × 2000, (2500, 6100) is column 3, row 4, but x = 10000 on a
    // 10000 wide image names no cell.
    std::optional<std::pair<double, double>> hover;
    std::uint8_t language;
    // Cell sizes are in image pixels per axis: the preset length divided by that axis's microns
    // per pixel, so 100 μm at 0.5 and 0.25 gives 200 × 400.
    double cell_x;
    double cell_y;
    double step;
    std::string label;
  };
  const Case cases[] = {
      {"pixel cells at zoom 1", 2, 2, 1, std::nullopt, std::nullopt, kEnglish, 512, 512, 1,
       "Cell 512 px · Uncalibrated"},
      {"5.12 points per cell", 2, 2, 0.01, std::nullopt, std::nullopt, kEnglish, 512, 512, 10,
       "Cell 512 px · Uncalibrated · Line every 10 cells"},
      {"the same in Chinese", 2, 2, 0.01, std::nullopt, std::nullopt, kChinese, 512, 512, 10,
       "每格 512 px · 未标定 · 每 10 格一线"},
      {"exactly 8 points per cell", 0, 2, 1.0 / 64, std::nullopt, std::nullopt, kEnglish, 512, 512, 1,
       "Cell 512 px · Uncalibrated"},
      {"just under 8 points per cell", 0, 2, std::nextafter(1.0 / 64, 0.0), std::nullopt, std::nullopt,
       kEnglish, 512, 512, 10, "Cell 512 px · Uncalibrated · Line every 10 cells"},
      {"0.08 points per cell", 0, 0, 0.000625, std::nullopt, std::nullopt, kEnglish, 128, 128, 100,
       "Cell 128 px · Uncalibrated · Line every 100 cells"},
      {"calibrated cells are physical", 3, 0, 1, Calibration{{0.25, 0.25}}, std::nullopt, kEnglish, 4000,
       4000, 1, "Cell 1 mm"},
      {"unequal microns per pixel make rectangles", 0, 0, 1, Calibration{{0.5, 0.25}}, std::nullopt, kEnglish,
       200, 400, 1, "Cell 100 μm"},
      {"hover names the preset cell", 2, 0, 0.01, Calibration{{0.5, 0.25}}, std::pair{2500.0, 6100.0},
       kChinese, 1000, 2000, 1, "每格 500 μm · 4 行 3 列"},
      {"hover at the origin", 0, 0, 1, std::nullopt, std::pair{0.0, 0.0}, kEnglish, 128, 128, 1,
       "Cell 128 px · Uncalibrated · Row 1, Col 1"},
      {"hover on the right edge", 0, 0, 1, std::nullopt, std::pair{10000.0, 10.0}, kEnglish, 128, 128, 1,
       "Cell 128 px · Uncalibrated"},
      {"hover on the bottom edge", 0, 0, 1, std::nullopt, std::pair{10.0, 8000.0}, kEnglish, 128, 128, 1,
       "Cell 128 px · Uncalibrated"},
      {"hover left of the image", 0, 0, 1, std::nullopt, std::pair{-0.5, 10.0}, kEnglish, 128, 128, 1,
       "Cell 128 px · Uncalibrated"},
  };
  for (const Case& c : cases) {
    // A 10,000 × 8,000 image seen at its centre.
    const auto grid = layout_grid(c.physical, c.pixel, view_at(5000, 4000, c.zoom, 800, 600), 10000, 8000,
                                  c.calibration, c.hover, c.language);
    // Must stop the test on an empty result, because the checks after it dereference the grid.
    ASSERT_TRUE(grid) << c.name;
    EXPECT_DOUBLE_EQ(grid->cell_x, c.cell_x) << c.name;
    EXPECT_DOUBLE_EQ(grid->cell_y, c.cell_y) << c.name;
    EXPECT_EQ(grid->line_step, c.step) << c.name;
    EXPECT_EQ(grid->label, c.label) << c.name;
  }
}

// Segments are in screen points, vertical lines first and then horizontal ones, each group in
// rising order. The comparison is of whole vectors, so a change of order fails as well.
TEST(GridOverlay, LinesCoverTheVisiblePartOfTheImage) {
  // 128-pixel cells on a 1000 × 600 image; at zoom 1 centred on (200, 150) screen points equal image pixels.
  const auto whole =
      layout_grid(0, 0, view_at(200, 150, 1, 400, 300), 1000, 600, std::nullopt, std::nullopt, 1);
  ASSERT_TRUE(whole);
  const std::vector<GridSegment> expected = {
      {{0, 0}, {0, 300}}, {{128, 0}, {128, 300}}, {{256, 0}, {256, 300}}, {{384, 0}, {384, 300}},
      {{0, 0}, {400, 0}}, {{0, 128}, {400, 128}}, {{0, 256}, {400, 256}},
  };
  EXPECT_EQ(whole->lines, expected);

  // Past the image's lower-right corner the lines stop at its edges: x 700..1000 and y 350..600 are visible.
  const auto corner =
      layout_grid(0, 0, view_at(900, 500, 1, 400, 300), 1000, 600, std::nullopt, std::nullopt, 1);
  ASSERT_TRUE(corner);
  // Multiples of 128 from 700 to 1000 are 768 and 896, which land on 68 and 196; from 350 to 600
  // they are 384 and 512, on 34 and 162. The lines end at 1000 - 700 = 300 and 600 - 350 = 250.
  const std::vector<GridSegment> clipped = {
      {{68, 0}, {68, 250}},
      {{196, 0}, {196, 250}},
      {{0, 34}, {300, 34}},
      {{0, 162}, {300, 162}},
  };
  EXPECT_EQ(corner->lines, clipped);

  // With a line every 10 cells, only multiples of 1280 pixels are drawn.
  const auto sparse =
      layout_grid(0, 0, view_at(5000, 4000, 0.05, 800, 600), 10000, 8000, std::nullopt, std::nullopt, 1);
  ASSERT_TRUE(sparse);
  // A cell is 128 × 0.05 = 6.4 points, under the limit of 8, hence 10. The view spans 16000 ×
  // 12000 image pixels, so the whole image is visible and its size alone bounds the line count.
  EXPECT_EQ(sparse->line_step, 10);
  EXPECT_EQ(sparse->lines.size(), 8u + 7u);  // x 0 … 8960 and y 0 … 7680
}

TEST(GridOverlay, NothingIsDrawnWithoutAVisibleImageOrAUsableCell) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    RasterViewGeometry view;
    Calibration calibration;
  };
  // The first two views miss the image: x runs from -1200 to -800, and y starts at 850 on a 600
  // high image. In the last row a 500 μm cell is 5e-305 pixels, or about 5e-315 points, and the
  // step needed to reach 8 points exceeds the largest double.
  const Case cases[] = {
      {"view left of the image", view_at(-1000, 300, 1, 400, 300), std::nullopt},
      {"view below the image", view_at(500, 1000, 1, 400, 300), std::nullopt},
      {"a view of no height", view_at(500, 300, 1, 400, 0), std::nullopt},
      {"zero microns per pixel", view_at(500, 300, 1, 400, 300), Calibration{{0, 0.25}}},
      {"microns per pixel not a number", view_at(500, 300, 1, 400, 300), Calibration{{0.25, nan}}},
      {"negative microns per pixel", view_at(500, 300, 1, 400, 300), Calibration{{-0.25, 0.25}}},
      {"zoom 0", view_at(500, 300, 0, 400, 300), std::nullopt},
      {"zoom not a number", view_at(500, 300, nan, 400, 300), std::nullopt},
      {"centre not a number", view_at(nan, 300, 1, 400, 300), std::nullopt},
      // cells too small for a finite line step
      {"huge microns per pixel from a header", view_at(500, 300, 1e-10, 400, 300),
       Calibration{{1e307, 1e307}}},
  };
  for (const Case& c : cases) {
    // The hover point lies inside the image and both presets are valid, so the refusal comes from
    // the view or the calibration alone.
    EXPECT_FALSE(layout_grid(2, 2, c.view, 1000, 600, c.calibration, std::pair{10.0, 10.0}, 1)) << c.name;
  }
}

}  // namespace
}  // namespace corvane::grid
