// The central view of the real program under the tests' own X server: a stack's frames stepped with Page
// Down, a file that cannot be opened shown as failed rather than as the start page, the study handed to the
// workstation and back, a slide zoomed with the wheel down to its full-resolution tiles, a picture's mask
// display modes and a grey frame windowed by a right drag. Screenshots of each state are kept in the build's
// screenshot folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/shortcuts.h"
#include "app/status_bar.h"
#include "app/top_bar.h"
#include "app/update_frame.h"
#include "app/view_geometry.h"
#include "codecs/fixture_writers.h"
#include "numeric.h"
#include "raster/raster_view.h"
#include "render/tile_plan.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/testdata.h"
#include "support/window_shots.h"
#include "support/x_server.h"
#include "theme/palette.h"
#include "wsi/dispatch.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::capture;
using testing::Home;
using testing::pixel;
using testing::screenshot_file;
using testing::xdotool;

// The inside of the central panel, clear of the bars above and below and of the side panel on the right.
struct Region {
  std::uint32_t left = 40;
  std::uint32_t top = 90;
  std::uint32_t right = 1260 - 288 - 40;
  std::uint32_t bottom = 820 - 70;
};

// Pixels of the central panel that differ between two screenshots.
std::uint64_t differing_pixels(const RgbaBuffer& a, const RgbaBuffer& b, Region region = {}) {
  return testing::changed_pixels(a, b, region.left, region.top, region.right, region.bottom);
}

// The viewer showing `path` from its command line, with the pointer over the central panel so that keys
// and the wheel reach it (there is no window manager to give it the focus).
struct Viewer : testing::RunningViewer {
  explicit Viewer(const std::optional<std::filesystem::path>& path) : RunningViewer(path) {
    if (window != 0) {
      xdotool({"mousemove", "--window", std::to_string(window), "486", "420"});
    }
  }
  // The screen once the central panel has settled: two captures in a row the same, and `ready` holding.
  std::optional<RgbaBuffer> settled(const std::string& name,
                                    const std::function<bool(const RgbaBuffer&)>& ready) {
    return testing::settled_capture(window, name, ready, [](const RgbaBuffer& a, const RgbaBuffer& b) {
      return differing_pixels(a, b) == 0;
    });
  }
};

// The window has painted (its top bar is there) and some image is drawn at the middle of the central panel.
bool shows_image(const RgbaBuffer& shot) {
  return pixel(shot, 400, 22) == testing::Pixel{0x22, 0x22, 0x22, 0xFF} &&
         pixel(shot, 486, 420) != testing::Pixel{0x16, 0x16, 0x16, 0xFF};
}

TEST(CentralViewWindow, PageDownStepsToTheStacksNextFrame) {
  CORVANE_START_X_SERVER(server);
  Viewer viewer(testing::testdata("dicom/pydicom-data/emri_small.dcm"));
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  const auto first = viewer.settled("central-stack-first-frame", shows_image);
  ASSERT_TRUE(first) << viewer.program.err();

  xdotool({"key", "Next"});
  const auto second = viewer.settled("central-stack-next-frame", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *first) > 1000;
  });
  EXPECT_TRUE(second);
  viewer.close();
}

TEST(CentralViewWindow, AFileThatCannotBeOpenedShowsTheFailedStateNotTheStartPage) {
  CORVANE_START_X_SERVER(server);
  std::optional<RgbaBuffer> idle;
  {
    Viewer viewer(std::nullopt);
    ASSERT_NE(viewer.window, 0u) << viewer.program.err();
    idle = viewer.settled("central-idle", [](const RgbaBuffer&) { return true; });
    ASSERT_TRUE(idle);
    viewer.close();
  }
  testing::TempFolder scratch;
  const std::filesystem::path text = scratch.write("notes.svs", "not a slide, only some words\n");
  Viewer viewer(text);
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  // the failed page's title and hint in place of the start page's
  const auto failed = viewer.settled(
      "central-failed-to-open", [&](const RgbaBuffer& shot) { return differing_pixels(shot, *idle) > 100; });
  EXPECT_TRUE(failed);
  viewer.close();
}

// The central panel of a window the size of `shot`: below the top bar, above the status bar and left of the
// side panel at its first width.
ui::Rect central_rect(const RgbaBuffer& shot) {
  return {{0, app::top_bar_height},
          {static_cast<float>(shot.width) - app::side_panel_options(true).default_width,
           static_cast<float>(shot.height) - app::status_bar_height}};
}

// Where an image point lies on screen.
ImVec2 screen_point(const app::ViewTransform& view, ui::Rect rect, double x, double y) {
  return app::image_rect_to_screen(view, rect, x, y, x, y).min;
}

void move_pointer(unsigned long window, ImVec2 to) {
  xdotool({"mousemove", "--window", std::to_string(window),
           std::to_string(saturating_round<int>(static_cast<double>(to.x))),
           std::to_string(saturating_round<int>(static_cast<double>(to.y)))});
}

// The mean over `part` and the three colour channels of |shown − expected|, where each screen pixel's centre
// is mapped by `view` to level 0, moved by `shift` level-0 pixels, and sampled bilinearly from `level` as the
// slide's own reader renders it, as a texture with linear filtering is.
double mean_difference_from_slide(const RgbaBuffer& shot, wsi::Slide& slide, std::uint64_t level,
                                  const app::ViewTransform& view, ui::Rect rect, Region part, double shift) {
  const wsi::SlideLevel& size = slide.levels[level];
  // level-0 pixels to the level's, with texel centres at half pixels
  const auto in_level = [&](ImVec2 screen) {
    const auto [x, y] = app::image_point_at(view, rect, screen);
    return std::pair{(x + shift) / size.downsample_x - 0.5, (y + shift) / size.downsample_y - 0.5};
  };
  const auto [left, top] = in_level({static_cast<float>(part.left), static_cast<float>(part.top)});
  const auto [right, bottom] = in_level({static_cast<float>(part.right), static_cast<float>(part.bottom)});
  const auto bound = [](double v, std::int64_t margin, std::int64_t lo, std::int64_t hi) {
    return std::clamp(saturating_cast<std::int64_t>(std::floor(v)) + margin, lo, hi);
  };
  const std::int64_t x0 = bound(left, -2, 0, std::int64_t{size.width} - 2);
  const std::int64_t y0 = bound(top, -2, 0, std::int64_t{size.height} - 2);
  const std::int64_t x1 = bound(right, 3, x0 + 2, size.width);
  const std::int64_t y1 = bound(bottom, 3, y0 + 2, size.height);
  const auto region = slide.backend->read_region(
      level, {static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
              static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)});
  EXPECT_TRUE(region) << (region ? "" : region.error().long_form());
  if (!region) {
    return 255;
  }
  double sum = 0;
  std::uint64_t count = 0;
  for (std::uint32_t sy = part.top; sy < part.bottom; ++sy) {
    for (std::uint32_t sx = part.left; sx < part.right; ++sx) {
      const auto [u, v] = in_level({static_cast<float>(sx) + 0.5f, static_cast<float>(sy) + 0.5f});
      const double fx = std::clamp(u - static_cast<double>(x0), 0.0, region->width - 1.0);
      const double fy = std::clamp(v - static_cast<double>(y0), 0.0, region->height - 1.0);
      const std::uint32_t ix = std::min(saturating_cast<std::uint32_t>(fx), region->width - 2);
      const std::uint32_t iy = std::min(saturating_cast<std::uint32_t>(fy), region->height - 2);
      const double tx = fx - ix;
      const double ty = fy - iy;
      const std::uint8_t* shown = shot.pixel(sx, sy);
      for (int c = 0; c < 3; ++c) {
        const double expected =
            (1 - ty) * ((1 - tx) * region->pixel(ix, iy)[c] + tx * region->pixel(ix + 1, iy)[c]) +
            ty * ((1 - tx) * region->pixel(ix, iy + 1)[c] + tx * region->pixel(ix + 1, iy + 1)[c]);
        sum += std::fabs(shown[c] - expected);
      }
      ++count;
    }
  }
  return sum / static_cast<double>(count * 3);
}

TEST(CentralViewWindow, WheelZoomAboutThePointerShowsLevelZeroAsTheReaderRendersIt) {
  CORVANE_START_X_SERVER(server);
  const std::filesystem::path path = testing::testdata("wsi/generated/cmu1sr_jpeg_256.tif");
  auto opened = wsi::open_slide(path);
  ASSERT_TRUE(opened && *opened) << (opened ? "no slide" : opened.error().long_form());
  wsi::Slide& slide = **opened;
  ASSERT_GT(slide.levels.size(), 2u);

  Viewer viewer(path);
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  const auto fitted = viewer.settled("central-slide-fitted", shows_image);
  ASSERT_TRUE(fitted) << viewer.program.err();
  const ui::Rect rect = central_rect(*fitted);
  const app::ImageSize image{static_cast<double>(slide.levels[0].width),
                             static_cast<double>(slide.levels[0].height)};
  app::ViewTransform view;
  app::fit_view(view, rect, image);

  // Over tissue and off the view's centre, so that zooming about the centre instead shows another region.
  const ImVec2 pointer{560, 560};
  move_pointer(viewer.window, pointer);
  // A notch arrives as one wheel line. Four or fewer in one frame stay below the wheel's per-frame limit, so
  // the six notches go in two batches of three with the screen settled in between.
  const double notch = app::wheel_zoom_factor(1, app::kWheelLinePoints);
  for (int i = 0; i < 6; ++i) {
    app::zoom_view_about(view, notch, pointer, rect, image);
  }
  ASSERT_EQ(render::choose_tile_level(slide.levels, app::view_geometry(view, rect), 1), 0u) << view.zoom;
  // Clear of the busy strip along the top, the navigator at the top right and the zoom bar at the bottom.
  const Region part{24, 70, 740, 730};
  // Level 0 as drawn differs by well under one grey level; a region a few pixels off, or the next coarser
  // level stretched over the view, by several.
  constexpr double kMatch = 3;

  xdotool({"click", "--repeat", "3", "--delay", "20", "4"});
  const auto halfway = viewer.settled("central-slide-zoomed-halfway", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *fitted) > 10000;
  });
  ASSERT_TRUE(halfway) << viewer.program.err();
  xdotool({"click", "--repeat", "3", "--delay", "20", "4"});
  // Every tile arrived once the screen holds still showing level 0.
  std::optional<RgbaBuffer> zoomed = viewer.settled("central-slide-zoomed", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *halfway) > 10000 &&
           mean_difference_from_slide(shot, slide, 0, view, rect, part, 0) < kMatch;
  });
  if (!zoomed) {
    zoomed = capture(viewer.window, screenshot_file("central-slide-zoomed"));
  }
  ASSERT_TRUE(zoomed);
  EXPECT_LT(mean_difference_from_slide(*zoomed, slide, 0, view, rect, part, 0), kMatch)
      << "zoom " << view.zoom;
  EXPECT_GT(mean_difference_from_slide(*zoomed, slide, 0, view, rect, part, 6), 2 * kMatch);
  EXPECT_GT(mean_difference_from_slide(*zoomed, slide, 1, view, rect, part, 0), 2 * kMatch);
  viewer.close();
}

// Each colour channel within 2 of the expected one (blending and filtering round).
bool near(testing::Pixel shown, raster::Color32 expected) {
  const auto close = [](std::uint8_t a, std::uint8_t b) { return std::abs(int{a} - int{b}) <= 2; };
  return close(shown[0], expected.r) && close(shown[1], expected.g) && close(shown[2], expected.b);
}

// The first and last row of the side panel's highlighted choice, looked for near the panel's right edge
// where no label reaches.
std::optional<std::pair<std::uint32_t, std::uint32_t>> selected_choice_rows(const RgbaBuffer& shot) {
  const ui::Color32 fill = theme::palette(true).selected_bg;
  const std::uint32_t x = shot.width - 30;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rows;
  for (std::uint32_t y = 0; y < shot.height; ++y) {
    if (pixel(shot, x, y) == testing::Pixel{fill.r, fill.g, fill.b, 0xFF}) {
      if (rows && y != rows->second + 1) {
        break;
      }
      rows = rows ? std::pair{rows->first, y} : std::pair{y, y};
    }
  }
  return rows;
}

TEST(CentralViewWindow, MaskModesChosenInTheSidePanelRepaintThePicture) {
  CORVANE_START_X_SERVER(server);
  // Four quadrants of a 64 × 48 picture: a colour of its own, opaque black (id 0), id 1 with alpha 0 and an
  // opaque id 2. The mask modes take the id from the colour bytes, whatever the alpha.
  constexpr raster::Color32 own{200, 40, 40, 255};
  constexpr std::array<raster::Color32, 4> quadrants{
      own, raster::Color32{0, 0, 0, 255}, raster::Color32{0, 0, 1, 0}, raster::Color32{0, 0, 2, 255}};
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const raster::Color32 c = quadrants[(y < 24 ? 0 : 2) + (x < 32 ? 0 : 1)];
      rows.insert(rows.end(), {c.r, c.g, c.b, c.a});
    }
  }
  testing::TempFolder scratch;
  const std::filesystem::path path =
      scratch.write("mask.png", testing::encode_png(testing::png_fixture(64, 48, 6, 8, rows)));

  const ui::Color32 canvas = theme::palette(true).canvas;
  constexpr raster::Color32 on{64, 220, 160, 255};
  constexpr raster::Color32 off{25, 25, 25, 255};
  const std::uint32_t own_id = 200u * 65536 + 40 * 256 + 40;
  struct Mode {
    const char* shot;
    // The mode's place among the side panel's choices, from "Original" at 0.
    int choice;
    std::array<raster::Color32, 4> colors;
  };
  const std::array<Mode, 3> modes{{
      {"central-mask-original",
       0,
       {own, {0, 0, 0, 255}, {canvas.r, canvas.g, canvas.b, 255}, {0, 0, 2, 255}}},
      {"central-mask-binary", 1, {on, off, on, on}},
      {"central-mask-class",
       2,
       {raster::class_color(own_id), off, raster::class_color(1), raster::class_color(2)}},
  }};

  Viewer viewer(path);
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  // The pointer rests on the status bar, away from the picture's hover readout and the choices' hover fill.
  // (the window opens 820 points high)
  const ImVec2 parked{486, 820 - app::status_bar_height / 2};
  move_pointer(viewer.window, parked);
  std::optional<RgbaBuffer> shown = viewer.settled(modes[0].shot, [](const RgbaBuffer& shot) {
    return shows_image(shot) && selected_choice_rows(shot).has_value();
  });
  ASSERT_TRUE(shown) << viewer.program.err();
  const auto original_row = selected_choice_rows(*shown);
  ASSERT_TRUE(original_row);
  const ui::Rect rect = central_rect(*shown);
  app::ViewTransform view;
  app::fit_view(view, rect, {64, 48});
  // A choice row is 28 points high with 6 points between rows.
  constexpr std::uint32_t kChoicePitch = 34;

  for (const Mode& mode : modes) {
    if (mode.choice != 0) {
      const std::uint32_t row = original_row->first + kChoicePitch * static_cast<std::uint32_t>(mode.choice);
      move_pointer(viewer.window, {static_cast<float>(shown->width - 30), static_cast<float>(row + 14)});
      xdotool({"click", "1"});
      move_pointer(viewer.window, parked);
      const RgbaBuffer before = *shown;
      shown = viewer.settled(mode.shot, [&](const RgbaBuffer& shot) {
        return differing_pixels(shot, before) > 10000 && selected_choice_rows(shot).has_value();
      });
      ASSERT_TRUE(shown) << mode.shot;
      EXPECT_EQ(selected_choice_rows(*shown)->first, row) << mode.shot;
    }
    for (std::size_t q = 0; q < 4; ++q) {
      const ImVec2 at = screen_point(view, rect, q % 2 == 0 ? 16 : 48, q < 2 ? 12 : 36);
      const testing::Pixel seen =
          pixel(*shown, static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y));
      const raster::Color32 want = mode.colors[q];
      EXPECT_TRUE(near(seen, want)) << mode.shot << " quadrant " << q << ": " << int{seen[0]} << ", "
                                    << int{seen[1]} << ", " << int{seen[2]} << " for " << int{want.r} << ", "
                                    << int{want.g} << ", " << int{want.b};
    }
  }
  viewer.close();
}

double mean_brightness(const RgbaBuffer& shot, Region part) {
  double sum = 0;
  for (std::uint32_t y = part.top; y < part.bottom; ++y) {
    for (std::uint32_t x = part.left; x < part.right; ++x) {
      const std::uint8_t* p = shot.pixel(x, y);
      sum += (p[0] + p[1] + p[2]) / 3.0;
    }
  }
  return sum / (static_cast<double>(part.right - part.left) * (part.bottom - part.top));
}

// A right drag from `from`, `step` points down (up when negative) at a time with the button held, until
// `done` holds for the view's brightness or 60 steps have been made. Each step waits for a screenshot of
// it, so a window that takes the press together with the first moves only misses those moves.
void right_drag(const Viewer& viewer, ImVec2 from, float step, Region part,
                const std::function<bool(double)>& done) {
  move_pointer(viewer.window, from);
  xdotool({"mousedown", "3"});
  ImVec2 at = from;
  for (int i = 0; i < 60; ++i) {
    at.y += step;
    move_pointer(viewer.window, at);
    const auto shot = capture(viewer.window, screenshot_file("central-window-dragging"));
    if (shot && done(mean_brightness(*shot, part))) {
      break;
    }
  }
  xdotool({"mouseup", "3"});
}

TEST(CentralViewWindow, RightDragDownBrightensAGreyFrameAndUpDarkensIt) {
  CORVANE_START_X_SERVER(server);
  Viewer viewer(testing::testdata("dicom/pydicom/CT_small.dcm"));
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  const auto first = viewer.settled("central-window-default", shows_image);
  ASSERT_TRUE(first) << viewer.program.err();
  // Inside the frame, which the fit makes 720 points square in the middle of the view.
  const Region part{150, 100, 820, 740};
  const double initial = mean_brightness(*first, part);

  // Down lowers the window's centre: more of the frame lies above it and shows white.
  right_drag(viewer, {486, 250}, 5, part, [&](double mean) { return mean > initial + 10; });
  const auto lowered = viewer.settled("central-window-centre-lowered", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *first) > 1000;
  });
  ASSERT_TRUE(lowered) << viewer.program.err();
  const double brighter = mean_brightness(*lowered, part);
  EXPECT_GT(brighter, initial + 10);

  right_drag(viewer, {486, 600}, -5, part, [&](double mean) { return mean < initial - 10; });
  const auto raised = viewer.settled("central-window-centre-raised", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *lowered) > 1000;
  });
  ASSERT_TRUE(raised) << viewer.program.err();
  EXPECT_LT(mean_brightness(*raised, part), initial - 10) << initial << " then " << brighter;
  viewer.close();
}

// The workstation's three MPR panes: the axial one on the left and the coronal and sagittal ones stacked on
// the right, each showing bone of the series (a loading message has only a few bright pixels of text).
bool shows_three_panes(const RgbaBuffer& shot) {
  const Region panes[] = {{40, 200, 480, 700}, {560, 120, 940, 420}, {560, 470, 940, 770}};
  return std::ranges::all_of(panes, [&](const Region& pane) {
    std::uint64_t bright = 0;
    for (std::uint32_t y = pane.top; y < pane.bottom; ++y) {
      for (std::uint32_t x = pane.left; x < pane.right; ++x) {
        bright += shot.pixel(x, y)[0] > 200 ? 1 : 0;
      }
    }
    return bright > 2000;
  });
}

TEST(CentralViewWindow, KeyTwoHandsTheStudyToTheWorkstationAndEscapeBringsTheFrameBack) {
  CORVANE_START_X_SERVER(server);
  Viewer viewer(testing::testdata("dicom/series/Philips_S21570/S2010"));
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  const auto frame = viewer.settled("central-workstation-before", shows_image);
  ASSERT_TRUE(frame) << viewer.program.err();

  xdotool({"key", "2"});
  const auto mpr = viewer.settled("central-workstation-mpr", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *frame) > 10000 && shows_three_panes(shot);
  });
  EXPECT_TRUE(mpr) << "the volume is built and its three planes drawn";

  xdotool({"key", "Escape"});
  const auto back = viewer.settled("central-workstation-after", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *frame) == 0;
  });
  EXPECT_TRUE(back) << "the 2D view shows the same frame as before";
  viewer.close();
}

}  // namespace
}  // namespace corvane
