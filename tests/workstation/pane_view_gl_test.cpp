// The workstation's panes drawn offscreen: screenshots of each mode in both themes and languages, clicks on
// cells, badges and close buttons, and the measurement shown only on the plane that holds it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <variant>

#include "support/gl_harness.h"
#include "theme/palette.h"
#include "theme/widget_stage.h"
#include "workstation/bricks.h"
#include "workstation/navigation.h"
#include "workstation/pane_input.h"
#include "workstation/pane_view.h"
#include "workstation/reslice.h"
#include "workstation/stack_fixtures.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::workstation {
namespace {

using theme::test::WidgetStage;

// The click and pixel positions in the tests below are worked out for this size, so a change here
// moves the targets.
constexpr std::uint32_t kWidth = 1000;
constexpr std::uint32_t kHeight = 600;

// A ball of 1000 HU in a 48³ block of 1 mm voxels over a gentle ramp.
DicomVolume ball_volume() {
  auto volume = testing::made_volume(48, 48, 48, [](auto i, auto j, auto k) {
    const float dx = static_cast<float>(i) - 20;
    const float dy = static_cast<float>(j) - 26;
    const float dz = static_cast<float>(k) - 24;
    // 196 is 14 squared, so the ball has a radius of 14 voxels around (20, 26, 24). The ramp adds
    // at most 47, which leaves a wide gap for a threshold of 500.
    return (dx * dx + dy * dy + dz * dz < 196 ? 1000.0f : 0.0f) + static_cast<float>(i);
  });
  // The measurement text takes its unit from here.
  volume.units = "HU";
  return volume;
}

// Draws the whole workstation into an offscreen stage. Each test changes `ws`, runs frames or
// clicks, and then checks either the pixels or the state the clicks left behind.
class PaneViewGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = WidgetStage::create(kWidth, kHeight);
    ASSERT_TRUE(stage);
    auto renderer = create_reslice_pipeline(stage->gl->render_state());
    ASSERT_TRUE(renderer) << renderer.error().debug_form();
    ws.renderer = *renderer;
    // Two series of equal size, so there is one to compare with and one to switch to when the
    // first cannot be reconstructed.
    ws.index = testing::made_index({{testing::even_stack(48)}, {testing::even_stack(48)}});
    ws.main = loaded({0, 0, 0});
  }
  void TearDown() override {
    // The workstation holds the renderer and the textures made from the stage's GL state, so it is
    // emptied while the stage still exists.
    ws = Workstation{};
    stage.reset();
  }

  WorkstationPane loaded(StackAddress address) {
    // The voxels are built once and shared by the tests, while the textures are uploaded at each
    // call because they belong to the renderer of the current test.
    static const auto volume = std::make_shared<const DicomVolume>(ball_volume());
    auto gpu = ws.renderer->upload_volume_textures(
        *volume, compute_brick_maxima(volume->voxels, volume->geometry.columns, volume->geometry.rows,
                                      volume->geometry.slices));
    // An ASSERT cannot be used in a function that returns a value, so a failed upload is reported
    // here and the pane goes on with a null texture.
    EXPECT_TRUE(gpu);
    WorkstationPane pane;
    pane.stack = address;
    pane.volume = PaneVolume{volume, gpu ? *gpu : nullptr};
    // The cursor sits at the ball's centre, so the slices through it cut the ball at its widest.
    // The window runs from -100 to 1100, which shows the ball nearly white and the ramp nearly
    // black.
    pane.cursor = {20, 26, 24};
    pane.window = {500, 1200};
    return pane;
  }

  RgbaBuffer frame(bool english = true, bool dark = true) {
    const theme::ThemePalette& palette = theme::palette(dark);
    return stage->frame([&](ui::Region& area) { show_workstation(ws, area, palette, english, true); });
  }
  // Draws in dark English regardless of what was shot before, so the click positions below refer
  // to that layout.
  RgbaBuffer click(ImVec2 at) {
    return stage->click(
        [&](ui::Region& area) { show_workstation(ws, area, theme::dark_palette, true, true); }, at);
  }

  // Every theme and language of the current state, saved for a look.
  void shoot(const std::string& name) {
    for (const bool dark : {true, false}) {
      // The style in the context and the palette passed to the drawing have to agree, so both are
      // set from the same flag.
      theme::apply_theme(stage->ctx, dark);
      for (const bool english : {true, false}) {
        // The first frame lets the layout settle after the change of theme or language; the second
        // is the one saved.
        frame(english, dark);
        const RgbaBuffer pixels = frame(english, dark);
        corvane::testing::save_screenshot(
            "workstation_" + name + (dark ? "_dark" : "_light") + (english ? "_en" : "_zh"), pixels);
      }
    }
    // Puts the dark style back, because `frame` by default and `click` draw with the dark palette.
    theme::apply_theme(stage->ctx, true);
  }

  std::unique_ptr<WidgetStage> stage;
  Workstation ws;
};

TEST_F(PaneViewGlTest, MprPanesShowTheBallWithTheirOverlays) {
  // A line of 20 mm through the ball's centre in the axial plane, so the overlay belongs to the
  // slice being shown.
  ws.main.measurement = LengthMeasurement{{10, 26, 24}, {30, 26, 24}};
  const RgbaBuffer pixels = frame();
  // The large axial pane at the left: the ball near its middle is bright, its corners black.
  const ui::Rect left{{4, 4}, {4 + 0.54f * 988, 596}};
  // Samples a little off the middle of the pane, still within the ball. A voxel of 1020 comes out
  // at (1020 + 100) / 1200 = 0.93 of white.
  const auto middle = corvane::testing::pixel_at(pixels, static_cast<std::uint32_t>(left.center().x) + 30,
                                                 static_cast<std::uint32_t>(left.center().y) + 30);
  EXPECT_GT(middle[0], 200);
  const auto corner = corvane::testing::pixel_at(pixels, 12, 580);
  EXPECT_LT(corner[0], 40);
  shoot("mpr");
}

TEST_F(PaneViewGlTest, ComparisonCellsBadgesAndCloseButtons) {
  ws.mode = WorkstationMode::Compare;
  // The three slots cover the three states a cell can have: a loaded volume, a pane whose loading
  // failed, and no pane at all.
  ws.comparison_panes.resize(3);
  ws.comparison_panes[0] = loaded({0, 1, 0});
  ws.comparison_panes[1].emplace();
  ws.comparison_panes[1]->stack = {0, 1, 0};
  ws.comparison_panes[1]->load_error.emplace(LocalizedText::localized("读取失败", "Read failed"));
  shoot("compare");

  // The empty fourth slot's cell takes the focus.
  click({750, 450});
  // An empty slot has no pane behind it but can still be active.
  EXPECT_EQ(ws.active_pane, 3u);
  // Pane 2's close button: its slot goes, the others move down.
  click({498 - 32 + 12, 302 + 8 + 12});
  // The slot is erased and not just emptied, so the later panes get new numbers. The focus was on
  // pane 3, which no longer exists, and goes to the main pane.
  ASSERT_EQ(ws.comparison_panes.size(), 2u);
  EXPECT_EQ(ws.active_pane, 0u);
  EXPECT_FALSE(ws.comparison_panes[1].has_value()) << "the empty slot moved down";
  // With two comparison slots left there are three panes and still close buttons; take one more away.
  click({996 - 32 + 12, 4 + 8 + 12});
  ASSERT_EQ(ws.comparison_panes.size(), 1u);
  // Two panes: no close button where it would be.
  frame();
  // The same point (976, 24) that closed a pane a moment ago; with two panes left the click has to
  // reach the cell below it.
  click({996 - 32 + 12, 4 + 8 + 12});
  EXPECT_EQ(ws.comparison_panes.size(), 1u);
  EXPECT_EQ(ws.active_pane, 1u) << "the click fell on the pane itself";
}

TEST_F(PaneViewGlTest, BadgePopupLoadsTheChosenSeriesIntoItsPane) {
  testing::JobHarness jobs;
  // With threads refused no load can finish during the test, so the pane stays in its loading
  // state and the check at the end does not depend on timing.
  jobs.refuse_threads = true;
  ws.services = jobs.services();
  ws.mode = WorkstationMode::Compare;
  ws.comparison_panes.resize(1);
  ws.comparison_panes[0] = loaded({0, 1, 0});
  // Pane 1's badge, at the top-left of the right-hand cell.
  click({520, 24});
  EXPECT_TRUE(stage->ctx.any_popup_open());
  // The click on the badge does two things: it opens the list and makes its pane the active one.
  EXPECT_EQ(ws.active_pane, 1u);
  shoot("badge_popup");
  click({540, 60});
  EXPECT_FALSE(stage->ctx.any_popup_open());
  ASSERT_TRUE(ws.comparison_panes[0]);
  // The main pane already shows this series, and it may still be chosen for a second pane.
  EXPECT_EQ(ws.comparison_panes[0]->stack, (StackAddress{0, 0, 0}));
  // The old volume is dropped as soon as the choice is made, so the pane does not show the former
  // series under the new name.
  EXPECT_FALSE(ws.comparison_panes[0]->volume) << "the chosen series is loading";
}

TEST_F(PaneViewGlTest, LoadingThreeDAndTheTransientNotice) {
  // No volume and no error means loading; the error set after the first shot turns the same pane
  // into a failed one.
  ws.main.volume.reset();
  shoot("loading");
  ws.main.load_error.emplace(LocalizedText::localized("体数据读取失败", "Volume failed"));
  shoot("failed");

  ws.main = loaded({0, 0, 0});
  ws.mode = WorkstationMode::ThreeD;
  ws.threshold = 500;
  // Stamped with the present time so that it outlives the frames drawn by the shots.
  ws.notice = Notice{NoticeKind::SwitchedSeries, Clock::now()};
  shoot("3d");
  EXPECT_TRUE(ws.notice);
  // Dated back by ten seconds instead of waiting. The drawing itself clears a notice that is too
  // old, so one frame is enough.
  ws.notice = Notice{NoticeKind::Unlinked, Clock::now() - std::chrono::seconds(10)};
  frame();
  EXPECT_FALSE(ws.notice) << "an expired notice is cleared";
}

TEST_F(PaneViewGlTest, NativeSlicesOfferTheReconstructableSeries) {
  // A fresh copy is changed here because the volume used by `loaded` is shared between the tests
  // and const.
  auto volume = ball_volume();
  volume.geometry.valid = false;
  volume.reconstruction_error.emplace(LocalizedText::localized("层间距不均匀", "Uneven slice spacing"));
  // Only the volume is exchanged; the textures uploaded in SetUp remain and hold the same voxels.
  ws.main.volume->volume = std::make_shared<const DicomVolume>(std::move(volume));
  testing::JobHarness jobs;
  jobs.refuse_threads = true;
  ws.services = jobs.services();
  shoot("native");

  const RgbaBuffer pixels = frame();
  // This point would be near the edge of the large pane in the MPR layout; with one pane over the
  // whole area it falls on the ball.
  EXPECT_GT(corvane::testing::pixel_at(pixels, 460, 330)[0], 200) << "one native pane over the whole area";
  // The switch button: the notice's last row, below its two lines of text.
  click({280, 77});
  // Both series have 48 slices, but the current one is left out of the search, so the switch goes
  // to the other.
  EXPECT_EQ(ws.main.stack, (StackAddress{0, 1, 0}));
}

TEST_F(PaneViewGlTest, LengthDragInTheCoronalViewCancelsThePhaseCurve) {
  ws.tool = MeasureTool::Length;
  // Any phase curve will do, since the test only checks that a new measurement removes it.
  ws.phase_curve = PhaseCurve{};
  frame();
  // The coronal view at the top right: from its centre 60 points to the right.
  stage->mouse = {768, 150};
  frame();
  // The pointer has had one frame to hover before the button goes down, so the press meets a pane
  // that is already known to lie under it.
  stage->down = true;
  frame();
  // Moves in steps of 10 points with a frame for each, as a real drag would, so the start and the
  // later updates are handled in separate frames.
  for (float x = 778; x <= 828; x += 10) {
    stage->mouse = {x, 150};
    frame();
  }
  stage->down = false;
  frame();
  const auto* length = std::get_if<LengthMeasurement>(&ws.main.measurement);
  ASSERT_NE(length, nullptr);
  // The coronal plane has a constant y, so both ends share it, and a drag to the right shows up as
  // a larger x.
  EXPECT_NEAR(length->start.y, length->end.y, 1e-4) << "a coronal plane";
  EXPECT_GT(length->end.x, length->start.x + 4);
  EXPECT_EQ(ws.active_pane, 1u);
  EXPECT_FALSE(ws.phase_curve);
}

TEST_F(PaneViewGlTest, NothingAtAllInAnAreaTooNarrow) {
  // An expired notice serves as the probe: one run of the workstation's drawing would clear it, so
  // its survival shows that the call returned early.
  ws.notice = Notice{NoticeKind::Unlinked, Clock::now() - std::chrono::seconds(10)};
  const RgbaBuffer pixels = stage->frame([&](ui::Region& area) {
    area.child_sized({22, 600}, ui::Layout::top_down(), [&](ui::Region& narrow) {
      show_workstation(ws, narrow, theme::dark_palette, true, true);
    });
  });
  EXPECT_TRUE(ws.notice) << "not even the notice ran";
  EXPECT_NE(corvane::testing::pixel_at(pixels, 10, 300)[0], 0) << "no black cell";
}

TEST_F(PaneViewGlTest, ThreeDClickOnTheBallLocatesItInMpr) {
  ws.mode = WorkstationMode::ThreeD;
  // With yaw and pitch at zero the camera looks along +y, so the side of the ball with the smaller
  // y faces the viewer.
  ws.yaw = 0;
  ws.pitch = 0;
  // Lies between the ramp's largest value of 47 and the ball's 1000, so the ray passes through the
  // ramp and stops at the ball.
  ws.threshold = 500;
  ws.tool = MeasureTool::Length;
  click({10, 300});
  EXPECT_EQ(ws.mode, WorkstationMode::ThreeD) << "empty space picks nothing";
  click({500, 300});
  EXPECT_EQ(ws.mode, WorkstationMode::Mpr);
  // A pick ends the measuring tool as well, so the next click in MPR moves the cursor and does not
  // start a length.
  EXPECT_EQ(ws.tool, MeasureTool::Locate);
  // The ball's nearest point is at y 26 - 14 = 12. The bound of 16 leaves room for a ray that
  // passes beside the centre, yet rules out a hit inside or at the back.
  EXPECT_LT(ws.main.cursor.y, 26 - 10) << "the hit is on the ball's front";
}

TEST_F(PaneViewGlTest, MeasurementShowsOnlyWithinHalfASlice) {
  auto& pane = ws.main;
  // The ends differ by 3 and 4 mm, which makes a length of 5.
  pane.measurement = LengthMeasurement{{10, 10, 24}, {13, 14, 24}};
  // Moves the cursor to the given depth, builds the plane and view for it, and returns the text
  // that drawing the measurement yields. An empty text means that it was not shown. The frame is
  // needed only to get a painter.
  const auto text_at = [&](float z) {
    pane.cursor.z = z;
    const PlaneAxes axes = plane_axes(plane_settings(ws), 0, pane.volume->volume->geometry);
    std::string text;
    stage->frame([&](ui::Region& area) {
      const PaneView view = make_pane_view(ws, pane, {{0, 0}, {400, 400}}, axes);
      text = show_pane_measurement(area.painter(), view, 1, pane, true);
    });
    return text;
  };
  // With slices 1 mm apart, a plane one slice away hides the line, while 0.2 mm is less than half
  // a slice and still shows it.
  EXPECT_EQ(text_at(24), "   5.0 mm");
  EXPECT_EQ(text_at(25), "");
  EXPECT_EQ(text_at(24.2f), "   5.0 mm");

  pane.measurement = RoiEllipse{.rx = 10, .ry = 20, .center = {20, 30, 24}, .u = {1, 0, 0}, .v = {0, 1, 0}};
  pane.roi_mean = 12.3456;
  // The area is π × 10 × 20 = 628.3, and the stored mean is rounded to two decimals.
  EXPECT_EQ(text_at(24), "   628.3 mm²   Mean 12.35 HU");
  // The centre stays on the shown plane and `v` stays a unit vector, so only the direction
  // differs. At the end of the 20 mm radius the ellipse is already 20 × sin 3° = 1.05 mm away from
  // the plane.
  const float tilt = 3 * std::numbers::pi_v<float> / 180;
  pane.measurement = RoiEllipse{
      .rx = 10, .ry = 20, .center = {20, 30, 24}, .u = {1, 0, 0}, .v = {0, std::cos(tilt), std::sin(tilt)}};
  EXPECT_EQ(text_at(24), "") << "an ellipse on a plane three degrees off";
}

}  // namespace
}  // namespace corvane::workstation
