// The overview navigator: its height and image rectangle, the viewport frame with its ring, the grab of a
// drag, and clicks and drags in toolkit frames (letterbox, frame, no region recorded yet).
#include <gtest/gtest.h>

#include "app/navigator.h"
#include "app/viewer_app.h"
#include "ui/ui_harness.h"

namespace corvane::app {
namespace {

using ui::Rect;
using Point = std::pair<double, double>;

void expect_near(Point actual, Point expected) {
  EXPECT_NEAR(actual.first, expected.first, 1e-3);
  EXPECT_NEAR(actual.second, expected.second, 1e-3);
}

TEST(Navigator, HeightFollowsTheAspectWithinBounds) {
  struct Case {
    const char* name;
    double width;
    double height;
    float expected;
  };
  // At width 100 the plain height is 100 × height / width. The very wide image would get 1 and is
  // raised to 60, the very tall one would get 10000 and is held at 158, and an image without a
  // size takes the lower bound.
  const Case cases[] = {
      {"square", 1000, 1000, 100},
      {"very wide", 100000, 1000, 60},
      {"very tall", 1000, 100000, 158},
      {"empty image", 0, 0, 60},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(navigator_height(c.width, c.height, 100), c.expected) << c.name;
  }
}

TEST(Navigator, ImageRectIsLetterboxedAndCentred) {
  // The scale is the smaller of the two ratios. The square image gets 0.1, so 100 × 100 points
  // with 50 left over on each side; the wide one gets 0.05, so 200 × 50 points with 25 above and
  // below.
  const Rect area{{0, 0}, {200, 100}};
  EXPECT_EQ(navigator_image_rect(area, 1000, 1000), (Rect{{50, 0}, {150, 100}}));
  EXPECT_EQ(navigator_image_rect(area, 4000, 1000), (Rect{{0, 25}, {200, 75}}));
}

TEST(Navigator, ViewportFrameIsHeldInsideTheImageAndRingedWhenTiny) {
  const Rect image{{10, 20}, {110, 70}};  // 100 × 50 points for 1000 × 500 pixels
  struct Case {
    const char* name;
    raster::ImageRect region;
    Rect frame;
    bool positive;
    bool ring;
  };
  // At 0.1 point per pixel, pixel (100, 100) lands at (10, 20) + (10, 10) = (20, 30). The left and
  // top edges are only raised to the image's start and the right and bottom only lowered to its
  // end, so a region to the right of the image gives left 210 and right 110: an inverted
  // rectangle, which is how "outside" is recognised.
  const Case cases[] = {
      {"inside", {100, 100, 500, 300}, {{20, 30}, {60, 50}}, true, false},
      {"past every edge", {-500, -500, 2000, 2000}, image, true, false},
      {"thin", {100, 100, 130, 400}, {{20, 30}, {23, 60}}, true, true},
      {"outside", {2000, 0, 3000, 100}, {{210, 20}, {110, 30}}, false, false},
  };
  for (const Case& c : cases) {
    const Rect frame = navigator_viewport_frame(image, c.region, 1000, 500);
    EXPECT_EQ(frame, c.frame) << c.name;
    EXPECT_EQ(frame.positive(), c.positive) << c.name;
    // The ring is asked about only for a frame with a positive size; the thin case is 3 points
    // wide and gets one.
    if (c.positive) {
      EXPECT_EQ(navigator_needs_ring(frame), c.ring) << c.name;
    }
  }
}

TEST(Navigator, GrabKeepsThePressedPointUnderThePointerOnlyOnTheFrame) {
  const Rect image{{0, 0}, {100, 50}};
  const raster::ImageRect region{100, 100, 500, 300};  // centre (300, 200)
  const Rect frame = navigator_viewport_frame(image, region, 1000, 500);
  // The grab is the region's centre minus the pressed image pixel. Point (20, 15) is pixel (200,
  // 150), so (300, 200) - (200, 150) = (100, 50). A press on the frame's corner still counts as on
  // the frame, while one outside it gives a zero grab.
  expect_near(navigator_grab(image, frame, region, {20, 15}, 1000, 500), {100, 50});
  expect_near(navigator_grab(image, frame, region, {50, 30}, 1000, 500), {-200, -100});  // frame edge
  expect_near(navigator_grab(image, frame, region, {80, 40}, 1000, 500), {0, 0});
  // The grab is added to the pointer's pixel and the sum is held to the image: 900 + 300 = 1200
  // becomes 1000, and -5 becomes 0.
  expect_near(navigator_center({900, -5}, {300, 0}, 1000, 500), {1000, 0});
}

// A navigator 200 points wide for a 2000 × 1000 image in a 200 × 400 display: area (0, 0)-(200, 100), the
// image filling it (10 pixels per point).
struct NavigatorScene {
  ui::test::UiHarness h{{200, 400}};
  std::optional<raster::ImageRect> visible;
  std::pair<double, double> grab{0, 0};
  ViewTransform view{.center_x = 500, .center_y = 500, .zoom = 1, .fit = true};
  double width = 2000;
  double height = 1000;
  ImTextureID texture = reinterpret_cast<ImTextureID>(1);
  bool failed = false;
  bool english = true;

  void frame() {
    h.scene([&](ui::Region& r) {
      overview_navigator({visible, grab}, r, view, width, height, texture, failed, english,
                         theme::dark_palette);
    });
  }
  void press_at(ImVec2 p) {
    h.mouse = p;
    frame();
    h.down[0] = true;
    frame();
  }
  void release() {
    h.down[0] = false;
    frame();
  }
};

// The glyphs painted in `colour` (four vertices each) and their extent.
struct Painted {
  int glyphs = 0;
  Rect extent;
};
Painted painted_in(ui::Color32 colour) {
  Painted out;
  int vertices = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col == ui::to_imgui(colour)) {
        out.extent = vertices++ == 0 ? Rect{v.pos, v.pos} : out.extent.union_with({v.pos, v.pos});
      }
    }
  }
  out.glyphs = vertices / 4;
  return out;
}

TEST(Navigator, WithoutAnOverviewItSaysWhetherOneIsComingOrFailed) {
  struct Case {
    const char* name;
    bool failed;
    bool english;
    int glyphs;
  };
  const Case cases[] = {
      {"coming: Preparing overview…", false, true, 18},
      {"failed: Overview unavailable", true, true, 19},
      {"coming: 正在生成全景预览…", false, false, 9},
      {"failed: 无法生成全景预览", true, false, 8},
  };
  for (const Case& c : cases) {
    NavigatorScene s;
    s.texture = nullptr;
    s.failed = c.failed;
    s.english = c.english;
    s.frame();
    s.frame();
    const Painted text = painted_in(theme::dark_palette.text_muted);
    EXPECT_EQ(text.glyphs, c.glyphs) << c.name;
    EXPECT_NEAR(text.extent.center().x, 100, 1.5f) << c.name;
  }
}

TEST(Navigator, ClickCentresTheViewEvenInsideTheFrame) {
  NavigatorScene s;
  s.visible = raster::ImageRect{400, 400, 600, 600};
  // This is the frame's centre, which is already the view's centre (500, 500), so the cleared fit
  // flag is what shows that the click was taken.
  s.press_at({50, 50});
  s.release();
  EXPECT_NEAR(s.view.center_x, 500, 1e-3);
  EXPECT_NEAR(s.view.center_y, 500, 1e-3);
  EXPECT_FALSE(s.view.fit);
  s.press_at({150, 20});
  s.release();
  EXPECT_NEAR(s.view.center_x, 1500, 1e-3);
  EXPECT_NEAR(s.view.center_y, 200, 1e-3);
}

TEST(Navigator, ClickInTheLetterboxOrBeforeARegionDoesNothing) {
  const ViewTransform initial{.center_x = 500, .center_y = 500, .zoom = 1, .fit = true};
  {
    NavigatorScene s;
    // The height would be 200 × 4000 / 2000 = 400 and is held at 158, which makes the image 158 /
    // 2 = 79 points wide, from x 60.5 to 139.5. The press at x 10 is therefore beside it.
    s.height = 4000;  // the image 79 points wide in the middle of the area
    s.visible = raster::ImageRect{0, 0, 100, 100};
    s.press_at({10, 50});
    s.release();
    EXPECT_EQ(s.view, initial);
  }
  {
    // No visible region is set here, so even a press on the image itself changes nothing.
    NavigatorScene s;
    s.press_at({150, 50});
    s.release();
    EXPECT_EQ(s.view, initial);
  }
}

TEST(Navigator, DragFromInsideTheFrameMovesWithoutAJump) {
  NavigatorScene s;
  s.visible = raster::ImageRect{400, 400, 600, 600};  // frame (40, 40)-(60, 60), centre (500, 500)
  // The press is at pixel (450, 450), so the grab becomes (500, 500) - (450, 450) = (50, 50). The
  // last pointer position, x 95, then gives 950 + 50 = 1000.
  s.press_at({45, 45});
  for (float x = 50; x <= 95; x += 15) {
    s.h.mouse = {x, 45};
    s.frame();
  }
  // The pointer moved 50 points = 500 pixels to the right of where it went down.
  EXPECT_NEAR(s.view.center_x, 1000, 1e-3);
  EXPECT_NEAR(s.view.center_y, 500, 1e-3);
  expect_near(s.grab, {50, 50});
  // Releasing after a drag must not count as a click, which would centre the view on pixel 950.
  s.release();
  EXPECT_NEAR(s.view.center_x, 1000, 1e-3);
}

TEST(Navigator, DragFromOutsideTheFrameBringsTheCentreUnderThePointer) {
  NavigatorScene s;
  s.visible = raster::ImageRect{400, 400, 600, 600};
  // A grab left from an earlier drag; the press outside the frame has to replace it with zero, or
  // the centre would be 7 pixels off.
  s.grab = {7, 7};
  s.press_at({150, 80});
  s.h.mouse = {170, 90};
  s.frame();
  expect_near(s.grab, {0, 0});
  EXPECT_NEAR(s.view.center_x, 1700, 1e-3);
  EXPECT_NEAR(s.view.center_y, 900, 1e-3);
  // The drag goes on although the pointer has left the navigator; (4000, 3000) is held to (2000,
  // 1000).
  s.h.mouse = {400, 300};  // past the image: held at its corner
  s.frame();
  EXPECT_NEAR(s.view.center_x, 2000, 1e-3);
  EXPECT_NEAR(s.view.center_y, 1000, 1e-3);
}

}  // namespace
}  // namespace corvane::app
