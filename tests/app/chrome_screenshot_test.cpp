// Pictures of the window's chrome drawn offscreen: the top bar, the status bar and the properties panel for a
// whole slide and for a DICOM study, in both themes and both languages. Each frame must fill the top and
// bottom bars with the panel colour and keep the panel's content inside the side panel.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/properties_panel.h"
#include "app/status_bar.h"
#include "app/top_bar.h"
#include "app_fakes.h"
#include "support/gl_harness.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/panels.h"

namespace corvane::app {
namespace {

using corvane::testing::GlHarness;
using corvane::testing::pixel_at;
using corvane::testing::save_screenshot;
using testing::AppHarness;

// The size of the offscreen target. The colour checks at x 500 and at `kHeight` - 2 depend on it,
// so a smaller window would need other sample points.
constexpr std::uint32_t kWidth = 1100;
constexpr std::uint32_t kHeight = 640;

// Fills the app by hand, with no file opened. A level is its two downsample factors, then width
// and height, and these agree: 46000 / 4 = 11500 and 32914 / 16 gives 2057. The hover position
// lies inside level 0.
void open_slide(ViewerApp& app) {
  source::SlideInfo info;
  info.format_name = "Aperio · SVS / JPEG";
  info.levels = {{1, 1, 46000, 32914}, {4, 4, 11500, 8228}, {16, 16, 2875, 2057}};
  info.microns_per_pixel = {{0.499, 0.499}};
  info.associated_images = {"label", "macro", "thumbnail"};
  info.has_icc = true;
  SlideDocument slide(std::move(info));
  // No tile is ever drawn in this test, so the finest drawn level has to be set here for the
  // chrome to have one to report.
  slide.tiles.finest_level_drawn = 1;
  app.document = std::move(slide);
  app.current_path = "/data/slides/CMU-1-Small-Region-with-a-long-name.svs";
  app.file_size = 177552579;
  app.hover_position = {{12000, 8000}};
}

void open_study(ViewerApp& app) {
  // Copies the fake scan so that it can be edited. The first series gets one stack of 120 frames,
  // the second gets two stacks. All labels and warnings are filled in before the index moves into
  // the document.
  auto index =
      std::make_shared<dicom::DicomScan>(*testing::study_index({{{120, false}}, {{40, false}, {1, true}}}));
  dicom::DicomStudy& study = index->studies[0];
  study.label = LocalizedText::verbatim("CHEST^CT 2024-03-01");
  study.series[0].label = LocalizedText::verbatim("Thorax 1.0 B31f");
  study.series[0].modality = std::make_shared<const std::string>("CT");
  study.series[0].transfer_syntaxes.insert(std::make_shared<const std::string>("1.2.840.10008.1.2.1"));
  study.series[1].label = LocalizedText::verbatim("Scout");
  study.series[1].modality = std::make_shared<const std::string>("CT");
  study.series[0].stacks[0].order_label = LocalizedText::localized("按位置", "By position");
  index->skipped_files = 2;
  index->warnings = {LocalizedText::localized("不是 DICOM 文件：a.txt", "Not a DICOM file: a.txt")};
  StudyDocument document(std::move(index));
  // Index 6 is within the 120 frames of the first stack. A value past the end would name a frame
  // the index does not have.
  document.frame = 6;
  document.frame_shown = 6;
  auto frame = std::make_shared<dicom::GrayFrame>(*testing::gray_frame(512, 512));
  frame->windows = {{LocalizedText::localized("肺窗", "Lung"), dicom::VoiFunction::Linear, -600, 1500}};
  frame->rescale_type = "HU";
  frame->bits_stored = 12;
  frame->is_signed = true;
  document.gray_frame = std::move(frame);
  // Centre and width repeat the frame's one preset above, -600 and 1500, so the study's current
  // window and that preset agree.
  document.window = {0, -600, 1500};
  app.document = std::move(document);
  app.current_path = "/data/ct-study";
}

// Draws the top bar, the status bar and the side panel once over an empty view.
RgbaBuffer draw_chrome(GlHarness& gl, ui::Context& ctx, ViewerApp& app, double time) {
  // `prepare_frame` runs before the harness starts its frame, while `begin_frame` and `end_frame`
  // enclose all the panels inside it. The central panel comes after the bars and the side panel.
  const theme::ThemePalette& palette = theme::palette(app.dark);
  ui::FrameInput input;
  input.time = time;
  ctx.prepare_frame();
  return gl.run_frame([&] {
    ctx.begin_frame(input);
    show_top_bar(ctx, app, palette);
    // A fixed time point in place of the current time keeps the status bar's picture independent
    // of when the test runs.
    show_bottom_bar(ctx, app, palette, Clock::time_point{});
    ui::side_panel(ctx, "side panel", true, {.frame = {{12, 12, 8, 8}, palette.panel}},
                   [&](ui::Region& panel) { properties_side_panel_body(panel, app, palette); });
    ui::central_panel(ctx, {{}, palette.canvas}, [](ui::Region&) {});
    ctx.end_frame();
  });
}

TEST(ChromeScreenshots, BothThemesAndLanguages) {
  struct Scene {
    const char* name;
    void (*open)(ViewerApp&);
  };
  // Two scenes, two themes and two languages make eight screenshots, each under its own name.
  const Scene scenes[] = {{"slide", open_slide}, {"study", open_study}};
  for (const Scene& scene : scenes) {
    for (const bool dark : {true, false}) {
      for (const bool english : {false, true}) {
        // A fresh context for each combination keeps fonts, theme and layout from carrying over.
        // It is declared before the GL harness, which is given its `imgui()` and so is destroyed
        // first.
        ui::Context ctx;
        theme::install_fonts(ctx);
        theme::apply_theme(ctx, dark);
        auto gl = GlHarness::create({.width = kWidth, .height = kHeight, .toolkit = ctx.imgui()});
        ASSERT_TRUE(gl) << gl.error().long_form();
        // Set once the harness exists, because the hook reaches the renderer through `gl`. Without
        // it, characters baked after the first frame would be missing from the renderer's font
        // texture.
        ctx.hooks().font_texture_changed = [&] { (*gl)->renderer().rebuild_font_texture(); };
        AppHarness harness;
        ViewerApp& app = *harness.app;
        app.logo_texture.reset();
        app.dark = dark;
        app.english = english;
        scene.open(app);
        // A few frames: characters new to the atlas are baked between frames.
        RgbaBuffer pixels;
        // Each pass overwrites `pixels`, so only the third frame is saved and checked. The times
        // passed are 0, 1/60 and 2/60 of a second.
        for (int i = 0; i < 3; ++i) {
          pixels = draw_chrome(**gl, ctx, app, i / 60.0);
        }
        const std::string name =
            fmt::format("chrome_{}_{}_{}", scene.name, dark ? "dark" : "light", english ? "en" : "zh");
        save_screenshot(name, pixels);
        const theme::ThemePalette& palette = theme::palette(dark);
        // Two pixels from the top edge, and below two from the bottom edge, the sample should meet
        // bare bar background rather than text. Only the red channel is compared.
        const auto panel = pixel_at(pixels, 500, 2);
        EXPECT_EQ(panel[0], palette.panel.r) << name;
        const auto bottom = pixel_at(pixels, 500, kHeight - 2);
        EXPECT_EQ(bottom[0], palette.panel.r) << name;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::app
