// The whole frame on a headless GPU with the application's own textures: the bars and the side panel at
// their sizes and fills in both themes, what the central panel shows of a slide and of a DICOM frame, the
// theme flip applied in the frame it happens, and the shortcuts held back while a popup is open or the window
// level field is typed into. Also the start that finds no GPU renderer.
#include "app/update_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/create_app.h"
#include "app/gpu_textures.h"
#include "app/loader_events.h"
#include "app/open_road.h"
#include "app_fakes.h"
#include "source/repaint.h"
#include "support/gl_harness.h"
#include "theme/widget_stage.h"

namespace corvane::app {
namespace {

using corvane::testing::keep_screenshot;
using corvane::testing::pixel_at;
using Pixel = std::array<std::uint8_t, 4>;

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 500;

Pixel rgb(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value), 255};
}

// The application over a fake loader and dialog, with textures on the stage's GPU, framed as the shell
// frames it.
struct FrameStage {
  // Null (with a test failure) when no offscreen GL context can be had.
  static std::unique_ptr<FrameStage> create() {
    auto widgets = theme::test::WidgetStage::create(kWidth, kHeight);
    if (!widgets) {
      return nullptr;
    }
    auto pipeline = render::create_dicom_view_pipeline(widgets->gl->device(), widgets->gl->shared_renderer(),
                                                       widgets->gl->target_is_srgb());
    if (!pipeline) {
      ADD_FAILURE() << pipeline.error().long_form();
      return nullptr;
    }
    auto app = std::make_unique<testing::AppHarness>(
        gpu_texture_factory(widgets->gl->render_state(), std::move(*pipeline)));
    ui::Context& ctx = widgets->ctx;
    return std::unique_ptr<FrameStage>(new FrameStage{std::move(widgets), std::move(app), ctx});
  }

  RgbaBuffer frame(ui::FrameInput input = {}) {
    return stage->run([&] { update_frame(*app->app, ctx, input); }, input);
  }
  // Enough frames for the side panel to finish sliding.
  RgbaBuffer settle() {
    for (int i = 0; i < 30; ++i) {
      frame();
    }
    return frame();
  }

  // The application goes first: its textures were made on the stage's GPU.
  std::unique_ptr<theme::test::WidgetStage> stage;
  std::unique_ptr<testing::AppHarness> app;
  ui::Context& ctx;
};

// A slide of 2000 × 1000 pixels whose overview is one colour.
void open_slide(testing::AppHarness& h, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  open_path(*h.app, std::filesystem::path("/slide.svs"));
  source::SlideInfo info;
  info.levels.push_back(wsi::SlideLevel{1, 1, 2000, 1000});
  h.send(source::SlideOpened{std::move(info)});
  RgbaBuffer overview = testing::picture(200, 100);
  for (std::size_t i = 0; i < overview.data.size(); i += 4) {
    overview.data[i] = red;
    overview.data[i + 1] = green;
    overview.data[i + 2] = blue;
    overview.data[i + 3] = 255;
  }
  h.send(source::SlideOverview{std::move(overview)});
}

TEST(UpdateFrame, PanelsTakeTheirSizesAndFillsInBothThemes) {
  auto stage = FrameStage::create();
  ASSERT_NE(stage, nullptr);
  struct Theme {
    const char* name;
    bool dark;
    std::uint32_t bar;
    std::uint32_t side;
    std::uint32_t central;
  } themes[] = {{"dark", true, 0x222222, 0x222222, 0x161616}, {"light", false, 0xF8F8F8, 0xFFFFFF, 0xEAEAEA}};
  for (const Theme& theme : themes) {
    SCOPED_TRACE(theme.name);
    stage->app->app->dark = theme.dark;
    open_path(*stage->app->app, std::nullopt);
    RgbaBuffer empty = stage->settle();
    keep_screenshot(std::string("frame-empty-") + theme.name, empty);
    // 44 points of top bar, 26 of bottom bar, the central panel between; no side panel while empty
    EXPECT_EQ(pixel_at(empty, 400, 43), rgb(theme.bar));
    EXPECT_EQ(pixel_at(empty, 400, 44), rgb(theme.central));
    EXPECT_EQ(pixel_at(empty, 400, kHeight - 27), rgb(theme.central));
    EXPECT_EQ(pixel_at(empty, 400, kHeight - 26), rgb(theme.bar));
    EXPECT_EQ(pixel_at(empty, kWidth - 10, 250), rgb(theme.central));

    open_slide(*stage->app, 200, 40, 40);
    RgbaBuffer slide = stage->settle();
    keep_screenshot(std::string("frame-slide-") + theme.name, slide);
    // the side panel, 288 points wide, between the bars
    EXPECT_EQ(pixel_at(slide, kWidth - 288, 250), rgb(theme.side));
    EXPECT_EQ(pixel_at(slide, kWidth - 289, 60), rgb(theme.central));
    EXPECT_EQ(pixel_at(slide, kWidth - 10, 43), rgb(theme.bar));
    EXPECT_EQ(pixel_at(slide, kWidth - 10, kHeight - 26), rgb(theme.bar));
    // the overview fitted into the central panel with the view's margin, centred in 512 × 430
    const std::uint32_t centre_x = (kWidth - 288) / 2;
    EXPECT_EQ(pixel_at(slide, centre_x, 44 + 215), rgb(0xC82828));
    EXPECT_EQ(pixel_at(slide, centre_x, 44 + 215 - 118), rgb(0xC82828));
    EXPECT_EQ(pixel_at(slide, centre_x, 44 + 215 - 128), rgb(theme.central));

    // the info panel off hides the side panel: the overview grows into the whole width
    stage->app->app->info_panel = false;
    RgbaBuffer wide = stage->settle();
    EXPECT_EQ(pixel_at(wide, kWidth - 20, 250), rgb(0xC82828));
    EXPECT_EQ(pixel_at(wide, 10, 44 + 14), rgb(theme.central));
    stage->app->app->info_panel = true;
  }
}

// A study of one stack whose 4 × 2 frame of 50 everywhere is shown under a window mapping 0 … 200 onto
// black … white; the settled frame.
RgbaBuffer open_grey_study(FrameStage& stage) {
  testing::AppHarness& h = *stage.app;
  open_path(*h.app, std::filesystem::path("/study"));
  h.send(source::StudyOpened{testing::study_index({{{1, false}}})});
  stage.frame();
  auto gray = std::make_shared<dicom::GrayFrame>(*testing::gray_frame(4, 2));
  std::fill(gray->pixels.begin(), gray->pixels.end(), 50.0f);
  gray->default_function = dicom::VoiFunction::LinearExact;
  gray->default_center = 100;
  gray->default_width = 200;
  h.send(source::StudyFrame{std::shared_ptr<const dicom::GrayFrame>(gray), {0, 0, 0, 0}});
  return stage.settle();
}

TEST(UpdateFrame, TheCentralPanelPaintsAGreyFrameThroughItsWindow) {
  auto stage = FrameStage::create();
  ASSERT_NE(stage, nullptr);
  testing::AppHarness& h = *stage->app;
  RgbaBuffer shown = open_grey_study(*stage);
  keep_screenshot("frame-dicom-grey", shown);
  const Pixel centre = pixel_at(shown, (kWidth - 288) / 2, 44 + 215);
  EXPECT_NEAR(centre[0], 64, 2);
  EXPECT_EQ(centre[0], centre[1]);
  EXPECT_EQ(centre[1], centre[2]);
  // inverted, the grey turns into its complement
  std::get<StudyDocument>(h.app->document).invert = true;
  EXPECT_NEAR(pixel_at(stage->frame(), (kWidth - 288) / 2, 44 + 215)[0], 191, 2);
}

TEST(UpdateFrame, AFlippedThemeIsAppliedInItsFrame) {
  auto stage = FrameStage::create();
  ASSERT_NE(stage, nullptr);
  ViewerApp& app = *stage->app->app;
  stage->frame();
  // the theme button flips the flag; the frame loop applies it in the same frame
  app.dark = false;
  apply_top_panel_choice(app, stage->ctx, TopBarChoices{.file_action = std::nullopt, .theme_changed = true});
  EXPECT_EQ(stage->ctx.theme_preference(), ui::ThemePreference::Light);
  // this frame's palette is the light one: the bars and the canvas change colour
  RgbaBuffer light = stage->frame();
  EXPECT_EQ(pixel_at(light, 400, 20), rgb(0xF8F8F8));
  EXPECT_EQ(pixel_at(light, 400, 250), rgb(0xEAEAEA));
  app.dark = true;
  apply_top_panel_choice(app, stage->ctx, TopBarChoices{.file_action = CloseImage{}, .theme_changed = true});
  EXPECT_EQ(stage->ctx.theme_preference(), ui::ThemePreference::Dark);
  ASSERT_FALSE(stage->app->loader->opens.empty());
  EXPECT_EQ(stage->app->loader->opens.back(), std::nullopt);
}

TEST(UpdateFrame, ShortcutsWaitWhileAPopupIsOpen) {
  auto stage = FrameStage::create();
  ASSERT_NE(stage, nullptr);
  ui::FrameInput ctrl_o;
  ctrl_o.key_presses.push_back(ui::KeyPress{ui::Key::O, {.ctrl = true, .command = true}, false});
  stage->ctx.open_popup(42);
  stage->frame(ctrl_o);
  EXPECT_TRUE(stage->app->dialog->requests.empty());
  stage->ctx.close_popup();
  stage->frame(ctrl_o);
  ASSERT_EQ(stage->app->dialog->requests.size(), 1u);
  EXPECT_EQ(stage->app->dialog->requests[0].title, "打开影像");
}

TEST(UpdateFrame, KeysTypedIntoTheWindowLevelFieldNeverActAsShortcuts) {
  auto stage = FrameStage::create();
  ASSERT_NE(stage, nullptr);
  testing::AppHarness& h = *stage->app;
  open_grey_study(*stage);
  // the level field is the first place down the side panel's right edge where a sideways drag is offered
  std::optional<ImVec2> field;
  for (float y = 50; y < kHeight - 30 && !field; y += 3) {
    stage->stage->mouse = {kWidth - 60, y};
    stage->frame();
    if (stage->ctx.wanted_cursor() == ui::CursorIcon::ResizeHorizontal) {
      field = ImVec2{kWidth - 60, y + 6};
    }
  }
  ASSERT_TRUE(field);
  stage->stage->mouse = *field;
  stage->frame();
  stage->stage->down = true;
  stage->frame();
  stage->stage->down = false;
  stage->frame();
  // "2i" as the window reports it: the two keys and the two characters
  ui::FrameInput typed;
  typed.text = "2i";
  typed.key_presses = {ui::KeyPress{ui::Key::Num2, {}, false, 0}, ui::KeyPress{ui::Key::I, {}, false, 1}};
  stage->frame(typed);
  EXPECT_TRUE(h.app->info_panel) << "I toggled the side panel";
  ui::FrameInput enter;
  enter.key_presses = {ui::KeyPress{ui::Key::Enter, {}, false, 0}};
  stage->frame(enter);
  const StudyDocument& study = std::get<StudyDocument>(h.app->document);
  EXPECT_EQ(study.window.center, 2);
  EXPECT_EQ(study.window.width, 200);
  // the field let go of the keyboard: I works again
  ui::FrameInput info;
  info.key_presses = {ui::KeyPress{ui::Key::I, {}, false, 0}};
  stage->frame(info);
  EXPECT_FALSE(h.app->info_panel);
}

TEST(UpdateFrame, SideAndCentralChoicesReachTheOpenRoad) {
  testing::AppHarness h;
  ViewerApp& app = *h.app;
  open_path(app, std::filesystem::path("/study"));
  h.send(source::StudyOpened{testing::study_index({{{3, false}, {5, false}}})});
  drain_loader(app);
  const std::size_t views = h.loader->views.size();
  apply_side_panel_choice(app, PropertiesChoices{.image = std::nullopt, .stack_pick = StackAddress{0, 0, 1}});
  ASSERT_EQ(h.loader->views.size(), views + 1);
  EXPECT_EQ(std::get<StudyDocument>(app.document).selection, (StackAddress{0, 0, 1}));
  // a step of the wheel moves within the stack, then the file action closes the study
  apply_central_panel_choice(app, std::nullopt, 2);
  EXPECT_EQ(std::get<StudyDocument>(app.document).frame, 2u);
  apply_central_panel_choice(app, CloseImage{}, 0);
  EXPECT_TRUE(std::holds_alternative<EmptyDocument>(app.document));
}

TEST(CreateApp, AShellWithoutItsGpuRendererEndsTheStart) {
  ui::Context ctx;
  auto repaint = std::make_shared<source::RepaintHandle>([] {});
  const platform::gui::RenderState no_renderer{
      platform::gui::GpuDevice(platform::gui::GpuLimits{}), {}, nullptr, false};
  const ShellContext context{ctx, no_renderer, repaint, nullptr};
  auto created = create_app(context, std::nullopt);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message(),
            LocalizedText::localized("需要 GPU 渲染器", "The GPU renderer is required"));
}

}  // namespace
}  // namespace corvane::app
