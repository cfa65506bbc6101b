// The workstation strip: its width classes, labels and rules on workstations built here without jobs, and
// the row drawn offscreen with clicks on its controls, plus pictures of it in both themes and languages.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "support/gl_harness.h"
#include "theme/buttons.h"
#include "theme/controls.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "theme/widget_probe.h"
#include "theme/widget_stage.h"
#include "ui/text.h"
#include "workstation/strip.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::workstation {
namespace {

using theme::test::WidgetStage;

// The first tests call the strip's rules directly on workstations built by hand. The others draw
// the strip on an offscreen stage and click it. A StripScene keeps the stage and the workstation
// together and redraws from the same workstation each time, so a test changes state, draws a
// frame, clicks, and reads the result back from the workstation. Click positions are added up from
// gaps and from widths measured with the theme's own functions, so they hold only while the strip
// is laid out with the same gaps, fonts and labels. The last two tests save pictures.
constexpr float strip_height = 36;

// One series of two phases at one position.
std::shared_ptr<const dicom::DicomScan> two_phase_index() {
  std::vector<dicom::DicomStack> stacks;
  for (const int phase : {1, 2}) {
    // Both stacks have frames at heights 0 and 1 mm, so only the phase number tells them apart.
    dicom::DicomStack stack = testing::even_stack(2);
    stack.phase = phase;
    stacks.push_back(std::move(stack));
  }
  return testing::made_index({std::move(stacks)});
}

// Eight voxels of value 1. With `valid` false the volume is present but its geometry is not valid,
// which the strip must treat differently from a volume that is still missing.
PaneVolume small_volume(bool valid = true) {
  DicomVolume volume = testing::made_volume(2, 2, 2, [](auto, auto, auto) { return 1.0f; });
  volume.geometry.valid = valid;
  return {std::make_shared<const DicomVolume>(std::move(volume)), nullptr};
}

// A workstation whose main pane shows stack 0 of `two_phase_index` with a volume, and one empty slot.
Workstation strip_workstation(WorkstationMode mode) {
  Workstation ws;
  ws.index = two_phase_index();
  ws.mode = mode;
  ws.main.volume = small_volume();
  // The slots come on top of the main pane, so one slot means two panes and three slots mean "4
  // panes".
  ws.comparison_panes.resize(1);
  return ws;
}

// Nothing computes a curve here. The job only holds one end of a fresh channel and a cancel flag
// that starts false, which is enough to see whether the strip cancels it or replaces it.
PhaseJob running_phase_job() {
  auto channel = make_one_shot<Result<PhaseCurve>>();
  return PhaseJob(std::move(channel.second), std::make_shared<std::atomic<bool>>(false));
}

// Lies in the plane z = 0 with perpendicular unit directions. The tests depend on the kind of
// measurement, not on its size.
const RoiEllipse an_ellipse{.rx = 1, .ry = 1, .center = {0.5f, 0.5f, 0}, .u = {1, 0, 0}, .v = {0, 1, 0}};

TEST(StripRules, WidthClassesProjectionLabelsAndTheObliqueChip) {
  // Each limit belongs to the wider class: 540 is already Medium and 680 already Wide, while a
  // tenth of a point less is not.
  EXPECT_EQ(strip_width_class(539.9f), StripWidth::Narrow);
  EXPECT_EQ(strip_width_class(540), StripWidth::Medium);
  EXPECT_EQ(strip_width_class(679.9f), StripWidth::Medium);
  EXPECT_EQ(strip_width_class(680), StripWidth::Wide);

  // The slab thickness is passed for MPR too but must not appear there, as only the other three
  // modes print it.
  EXPECT_EQ(projection_button_label(ProjectionMode::Mpr, 8), "MPR");
  EXPECT_EQ(projection_button_label(ProjectionMode::Mip, 8), "MIP 8 mm");
  EXPECT_EQ(projection_button_label(ProjectionMode::MinIp, 25), "MinIP 25 mm");
  EXPECT_EQ(projection_button_label(ProjectionMode::Avg, 100), "Avg 100 mm");

  // Comparisons with NaN are false, so a rule of the form "show when the angle exceeds some
  // amount" would hide the chip. The strip has to show it, so that the user can still reset the
  // plane.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(oblique_chip_label(0, 0), std::nullopt);
  EXPECT_EQ(oblique_chip_label(30, 0), "30° / 0°");
  // Angles are shown as whole degrees, so -12.4 becomes -12.
  EXPECT_EQ(oblique_chip_label(-12.4f, 45), "-12° / 45°");
  EXPECT_TRUE(oblique_chip_label(nan, 0)) << "a NaN angle is not a reset plane";
}

TEST(StripRules, PaneCountChangeKeepsTheActivePaneAmongTheSlots) {
  Workstation ws = strip_workstation(WorkstationMode::Compare);
  ws.comparison_panes.resize(3);
  ws.comparison_panes[2].emplace();
  // Pane 0 is the main pane and pane n is slot n - 1, so 3 means the slot filled just above. With
  // one slot left the highest pane number is 1, and the active pane must drop to it.
  ws.active_pane = 3;
  set_comparison_pane_count(ws, 1);
  EXPECT_EQ(ws.comparison_panes.size(), 1u);
  EXPECT_EQ(ws.active_pane, 1u);

  // Filling the slot first lets the growth to two slots show that existing panes are kept and not
  // rebuilt.
  ws.comparison_panes[0].emplace();
  set_comparison_pane_count(ws, 2);
  ASSERT_EQ(ws.comparison_panes.size(), 2u);
  EXPECT_TRUE(ws.comparison_panes[0]) << "the kept pane stays";
  EXPECT_FALSE(ws.comparison_panes[1]) << "a new slot is empty";
  EXPECT_EQ(ws.active_pane, 1u);
}

TEST(StripRules, MeasurementsAreClearedEverywhereAndStopThePhaseCurve) {
  Workstation ws = strip_workstation(WorkstationMode::Compare);
  EXPECT_FALSE(has_measurement(ws));
  ws.comparison_panes[0].emplace();
  ws.comparison_panes[0]->measurement = LengthMeasurement{{0, 0, 0}, {1, 0, 0}};
  EXPECT_TRUE(has_measurement(ws)) << "a comparison pane's length counts";

  ws.main.measurement = an_ellipse;
  ws.main.roi_mean = 4;
  ws.phase_job = running_phase_job();
  // The flag is held here because clearing drops the job. Work still running elsewhere would learn
  // of the cancel only through this shared flag, so it must be set before the job goes.
  const auto cancel = ws.phase_job->cancel_flag();
  ws.phase_curve = PhaseCurve{};
  clear_measurements(ws);
  EXPECT_FALSE(has_measurement(ws));
  EXPECT_FALSE(ws.main.roi_mean);
  EXPECT_FALSE(ws.phase_job);
  EXPECT_TRUE(cancel->load());
  EXPECT_FALSE(ws.phase_curve);
}

TEST(StripRules, PhaseCurveIsOfferedForAnEllipseOverTwoPhases) {
  Workstation ws = strip_workstation(WorkstationMode::Mpr);
  EXPECT_FALSE(phase_curve_offered(ws)) << "no measurement";
  ws.main.measurement = LengthMeasurement{};
  EXPECT_FALSE(phase_curve_offered(ws)) << "a length";
  ws.main.measurement = an_ellipse;
  EXPECT_TRUE(phase_curve_offered(ws));
  // The ellipse stays in place and only the index changes, so the refusal can come only from the
  // single phase.
  std::vector<dicom::DicomStack> single{testing::even_stack(2)};
  single[0].phase = 1;
  ws.index = testing::made_index({std::move(single)});
  EXPECT_FALSE(phase_curve_offered(ws)) << "one phase";
}

// The strip drawn `width` points wide at the stage's top-left corner, and where its controls lie.
struct StripScene {
  // The stage is 720 points wide whatever the strip's width. Creating it can yield null, so a test
  // must assert `stage` before it draws or measures text.
  explicit StripScene(float width, bool dark = true, bool english = true, std::uint32_t height = 200)
      : stage(WidgetStage::create(720, height, dark)), width(width), english(english) {}

  std::function<void(ui::Region&)> body() {
    // The closure keeps a pointer to this scene, so the scene must stay where it is while the
    // closure is in use. Changes to `ws` between frames show up in the next draw.
    return [this](ui::Region& r) {
      r.child_sized({width, strip_height}, ui::Layout::top_down(), [&](ui::Region& strip) {
        show_workstation_strip(ws, strip, theme::palette(stage->ctx.style().dark), english);
      });
    };
  }
  RgbaBuffer frame() { return stage->frame(body()); }
  void click(ImVec2 at) { stage->click(body(), at); }

  float text(std::string_view label, float size = 13) {
    return ui::text_width(stage->ctx, label, ui::proportional(size));
  }
  // Centre of tool button i (Locate, Length, Ellipse ROI).
  static ImVec2 tool(int i) { return {14.0f + 30.0f * static_cast<float>(i), strip_height / 2}; }
  // The left edge of what follows the tools and their divider.
  static constexpr float after_tools = 3 * 28 + 2 * 2 + 4 + 6 + 1 + 4 + 6;
  // The x where the right-hand group's items after "Reset view" and a divider begin, leftwards.
  float after_reset() {
    // The right-hand group is laid out from the right edge, so this x moves with the measured
    // label. The 4 is the gap beside the button, and 17 is the same 6 + 1 + 4 + 6 divider span
    // that ends `after_tools`.
    return width - theme::toolbar_button_width(text("Reset view"), false, false) - 4 - 17;
  }

  std::unique_ptr<WidgetStage> stage;
  // Compare mode with two panes unless a test sets another mode before its first frame.
  Workstation ws = strip_workstation(WorkstationMode::Compare);
  float width;
  bool english;
};

TEST(StripGl, CompareControlsFoldIntoMoreWhenNarrowAndZoomShowsWhenWide) {
  struct Case {
    float width;
    bool more, pane_count, zoom;
  };
  // The widths sit at the class limits: 539 is narrow, 540 the first medium width and 680 the
  // first wide one.
  const Case cases[] = {{539, true, false, false}, {540, false, true, false}, {680, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    StripScene s(c.width);
    ASSERT_TRUE(s.stage);
    s.frame();
    // The third segment, "4 panes", where the pane-count control stands when the strip is not narrow.
    const std::array<theme::SegmentItem, 3> items{{{"2 panes", {}}, {"3 panes", {}}, {"4 panes", {}}}};
    const auto widths = theme::segment_widths(s.stage->ctx, items, ui::proportional(12.5f));
    const float segments_left = StripScene::after_tools + 2;
    // Skips two whole segments and half of the third to hit its middle.
    s.click({segments_left + widths[0] + widths[1] + widths[2] / 2, strip_height / 2});
    // "4 panes" means three slots beside the main pane. In the narrow strip the click hits no
    // pane-count control, so the single slot stays.
    EXPECT_EQ(s.ws.comparison_panes.size(), c.pane_count ? 3u : 1u);
    // "More" stands where the first segment does otherwise.
    s.click({StripScene::after_tools + 10, strip_height / 2});
    // In the wider strips this click lands on "2 panes", which sets the count back to one slot and
    // opens nothing.
    EXPECT_EQ(s.stage->ctx.any_popup_open(), c.more);
    // A popup left open would make the next check pass or fail for the wrong reason.
    s.stage->ctx.close_popup();

    // The link button follows the segments; it opens the linking popup.
    const float link_left = segments_left - 2 + 4 + widths[0] + widths[1] + widths[2] + 4 + 4;
    s.click({link_left + 14, strip_height / 2});
    EXPECT_EQ(s.stage->ctx.any_popup_open(), c.pane_count);
    s.stage->ctx.close_popup();

    // "+" stands left of the reset button and its divider.
    s.ws.active_pane = 0;
    const float plus = theme::toolbar_button_width(s.text("+"), false, false);
    s.click({s.after_reset() - plus / 2, strip_height / 2});
    // One press takes the zoom from 1 to 1.25. Below the wide class there is no "+" at this place,
    // so the zoom stays at 1.
    EXPECT_FLOAT_EQ(s.ws.main.zoom, c.zoom ? 1.25f : 1.0f);
  }
}

// The rectangle of the popup window open in the last frame.
std::optional<ui::Rect> open_popup_rect() {
  for (const ImGuiWindow* window : GImGui->Windows) {
    // ImGui keeps windows in its list after they are closed, so the name alone is not enough and
    // the window must also have been active. The first match is returned.
    if (window->WasActive && std::string_view(window->Name).starts_with("##popup")) {
      return ui::Rect{window->Pos, window->Pos + window->Size};
    }
  }
  return std::nullopt;
}

TEST(StripGl, MorePopupOfTheNarrowStripChangesThePaneCount) {
  StripScene s(500, true, true, 400);
  ASSERT_TRUE(s.stage);
  s.frame();
  s.click({StripScene::after_tools + 10, strip_height / 2});
  s.frame();
  const auto popup = open_popup_rect();
  ASSERT_TRUE(popup);
  EXPECT_GE(popup->width(), 220);
  // The selected segment "2"; "4" is two segments to its right.
  const auto selected = theme::test::centre_of(theme::dark_palette.selected_bg, *popup);
  ASSERT_TRUE(selected);
  const std::array<theme::SegmentItem, 3> items{{{"2", {}}, {"3", {}}, {"4", {}}}};
  const auto widths = theme::segment_widths(s.stage->ctx, items, ui::proportional(12.5f));
  s.click({selected->x + widths[0] / 2 + widths[1] + widths[2] / 2, selected->y});
  EXPECT_EQ(s.ws.comparison_panes.size(), 3u);
  EXPECT_TRUE(s.stage->ctx.any_popup_open()) << "a choice inside keeps the popup open";
  s.frame();
  const auto four = theme::test::centre_of(theme::dark_palette.selected_bg, *popup);
  ASSERT_TRUE(four);
  EXPECT_GT(four->x, selected->x + widths[0]);
  // Back to two panes while the fourth is active: the active pane stays among them.
  s.ws.active_pane = 3;
  s.click(*selected);
  EXPECT_EQ(s.ws.comparison_panes.size(), 1u);
  EXPECT_EQ(s.ws.active_pane, 1u);
}

TEST(StripGl, ToolsActOnlyOnAValidMainVolumeOutsideCompare) {
  struct Case {
    const char* name;
    WorkstationMode mode;
    std::optional<PaneVolume> volume;
    bool enabled;
  };
  // An empty optional stands for a volume still loading. In MPR the tools need a volume with valid
  // geometry, while in compare mode they work even before the main volume has arrived.
  const Case cases[] = {
      {"MPR loading", WorkstationMode::Mpr, std::nullopt, false},
      {"MPR native slices", WorkstationMode::Mpr, small_volume(false), false},
      {"MPR valid", WorkstationMode::Mpr, small_volume(), true},
      {"compare loading", WorkstationMode::Compare, std::nullopt, true},
  };
  for (const Case& c : cases) {
    StripScene s(600);
    ASSERT_TRUE(s.stage);
    s.ws.mode = c.mode;
    s.ws.main.volume = c.volume;
    s.frame();
    s.click(StripScene::tool(2));
    // The tool starts as Locate, so finding Locate after the click means the ellipse button
    // ignored it.
    EXPECT_EQ(s.ws.tool, c.enabled ? MeasureTool::EllipseRoi : MeasureTool::Locate) << c.name;
    if (c.mode == WorkstationMode::Mpr) {
      // The projection button opens its popup only when the tools act.
      s.click({StripScene::after_tools + 10, strip_height / 2});
      EXPECT_EQ(s.stage->ctx.any_popup_open(), c.enabled) << c.name;
    }
  }
}

TEST(StripGl, ObliqueChipShowsTheAnglesAndResetsThem) {
  StripScene s(700);
  ASSERT_TRUE(s.stage);
  s.ws.mode = WorkstationMode::Mpr;
  s.ws.rotation = 30;
  s.frame();
  // The chip follows the projection button, whose width depends on its label. This holds only
  // while the projection is plain MPR, since the other modes add a thickness to the text.
  const float chip_left =
      StripScene::after_tools + theme::toolbar_button_width(s.text("MPR"), false, true) + 4;
  s.click({chip_left + 8, strip_height / 2});
  EXPECT_EQ(s.ws.rotation, 0.0f);
  EXPECT_EQ(s.ws.tilt, 0.0f);
}

TEST(StripGl, ResetClearMeasurementAndPhaseCurveActFromTheRight) {
  StripScene s(600);
  ASSERT_TRUE(s.stage);
  s.ws.mode = WorkstationMode::Mpr;
  s.ws.main.zoom = 3;
  s.ws.main.pan = {1, 2, 3};
  s.ws.rotation = 10;
  s.frame();
  // "Reset view" ends at the strip's right edge, so 10 points inward lies on it. One click must
  // undo zoom, pan and rotation together.
  s.click({s.width - 10, strip_height / 2});
  EXPECT_EQ(s.ws.main.zoom, 1.0f);
  EXPECT_EQ(s.ws.main.pan.y, 0.0f);
  EXPECT_EQ(s.ws.rotation, 0.0f);

  // Medium width: no zoom group, so "Clear measurement" follows the reset button's divider, and the
  // phase-curve button follows it.
  s.ws.main.measurement = an_ellipse;
  s.ws.phase_job = running_phase_job();
  const auto cancel = s.ws.phase_job->cancel_flag();
  s.frame();
  const float clear = theme::toolbar_button_width(s.text("Clear measurement"), false, false);
  // Leftwards from the divider come the clear button, a gap of 4 and then the phase-curve button,
  // which is hit 10 points inside its right edge.
  const ImVec2 phase_button{s.after_reset() - clear - 4 - 10, strip_height / 2};
  s.click(phase_button);
  // A newly started job would bring its own flag, so the same flag pointer shows that the click
  // did not replace the running one.
  EXPECT_EQ(s.ws.phase_job->cancel_flag(), cancel) << "disabled while a curve is computed";
  s.click({s.after_reset() - clear / 2, strip_height / 2});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.ws.main.measurement));
  EXPECT_TRUE(cancel->load());
  EXPECT_FALSE(s.ws.phase_job);
}

// The strips of every mode stacked, as a user sees them: MPR turned and measured, compare at the medium
// and the narrow width, 3D.
TEST(StripGl, PicturesInBothThemesAndLanguages) {
  for (const bool dark : {true, false}) {
    for (const bool english : {false, true}) {
      // Four strips of 36 points, each with the spacing of 8 set in the body, take 4 * 44 = 176
      // points.
      auto stage = WidgetStage::create(720, 4 * 44, dark);
      ASSERT_TRUE(stage);
      const theme::ThemePalette& palette = theme::palette(dark);
      Workstation mpr = strip_workstation(WorkstationMode::Mpr);
      mpr.projection = ProjectionMode::Mip;
      mpr.rotation = 30;
      mpr.main.measurement = an_ellipse;
      mpr.main.zoom = 1.5f;
      Workstation compare = strip_workstation(WorkstationMode::Compare);
      compare.comparison_panes.resize(2);
      compare.links = {false, false, false, true};
      Workstation narrow = strip_workstation(WorkstationMode::Compare);
      Workstation three_d = strip_workstation(WorkstationMode::ThreeD);
      three_d.zoom_3d = 0.25f;
      const auto body = [&](ui::Region& r) {
        r.set_item_spacing_y(8);
        for (auto [ws, width] :
             {std::pair{&mpr, 720.0f}, {&compare, 600.0f}, {&narrow, 500.0f}, {&three_d, 720.0f}}) {
          r.child_sized({width, strip_height}, ui::Layout::top_down(), [&](ui::Region& strip) {
            // The background goes down first because whatever the strip paints afterwards lies on
            // top of it.
            strip.painter().rect_filled(strip.max_rect(), 0, palette.toolbar);
            show_workstation_strip(*ws, strip, palette, english);
          });
        }
      };
      // The first frame is thrown away, so that whatever the toolkit carries over from the frame
      // before is in place for the picture.
      stage->frame(body);
      const RgbaBuffer pixels = stage->frame(body);
      const std::string name =
          fmt::format("workstation_strip_{}_{}", dark ? "dark" : "light", english ? "en" : "zh");
      corvane::testing::save_screenshot(name, pixels);
      // The selected Locate tool of the first strip is filled with the selection colour.
      const auto at = corvane::testing::pixel_at(pixels, 4, 18);
      // The pixel at (4, 18) is near the left edge of the first button and halfway down the strip,
      // away from the button's centre at x = 14. Only the green channel is compared.
      EXPECT_EQ(at[1], palette.selected_bg.g) << name;
    }
  }
}

// Each popup of the strip opened by a click on its button, as a user sees it.
TEST(StripGl, PopupPicturesInBothThemesAndLanguages) {
  for (const bool dark : {true, false}) {
    for (const bool english : {false, true}) {
      struct Shot {
        const char* name;
        WorkstationMode mode;
        float width;
      };
      // The widths decide which buttons exist: "More" needs a strip under 540 points, and the
      // linking button needs one that is not narrow.
      const Shot shots[] = {{"more", WorkstationMode::Compare, 500},
                            {"linking", WorkstationMode::Compare, 600},
                            {"projection", WorkstationMode::Mpr, 600},
                            {"view", WorkstationMode::ThreeD, 600}};
      for (const Shot& shot : shots) {
        const std::string name = fmt::format("workstation_strip_{}_{}_{}", shot.name, dark ? "dark" : "light",
                                             english ? "en" : "zh");
        // A new scene for each picture keeps popups of the previous one out of it, and the height
        // of 300 leaves room below the strip.
        StripScene s(shot.width, dark, english, 300);
        ASSERT_TRUE(s.stage);
        s.ws.mode = shot.mode;
        s.ws.projection = ProjectionMode::Mip;
        s.ws.comparison_panes.resize(2);
        s.frame();
        // Hits the first control after the tools, which is "More" in the narrow strip and the
        // projection button in MPR.
        float anchor = StripScene::after_tools + 10;
        if (shot.mode == WorkstationMode::ThreeD) {
          const std::array<theme::SegmentItem, 2> styles{
              {{english ? "Surface" : "表面", {}}, {english ? "Volume" : "体渲染", {}}}};
          const auto widths = theme::segment_widths(s.stage->ctx, styles, ui::proportional(12.5f));
          // The 3D strip starts with the style segments where the other modes have their tools, so
          // the sum begins at 4 and then passes both segments, a gap and a divider.
          anchor = 4 + widths[0] + widths[1] + 4 + 17 + 10;
        } else if (std::string_view(shot.name) == "linking") {
          const std::array<theme::SegmentItem, 3> counts{{{english ? "2 panes" : "双窗", {}},
                                                          {english ? "3 panes" : "三窗", {}},
                                                          {english ? "4 panes" : "四窗", {}}}};
          const auto widths = theme::segment_widths(s.stage->ctx, counts, ui::proportional(12.5f));
          // The same place as the link button in the compare test, but measured with labels of the
          // language drawn, since their widths differ.
          anchor = StripScene::after_tools + 4 + widths[0] + widths[1] + widths[2] + 8 + 14;
        }
        s.click({anchor, strip_height / 2});
        const RgbaBuffer pixels = s.frame();
        corvane::testing::save_screenshot(name, pixels);
        EXPECT_TRUE(open_popup_rect()) << name;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::workstation
