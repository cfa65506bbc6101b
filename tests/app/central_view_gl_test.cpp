// The central view rendered offscreen: the start page in both languages and themes (screenshots) with its
// open button answering a click through the view beneath it, the drop hint, a slide drawn from its cached
// tile with the missing one asked for once, a grey DICOM frame painted and windowed by a right drag, and
// screenshots of its orientation markers beside the zoom bar and of a slide whose overview failed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "app/central_view.h"
#include "app_fakes.h"
#include "render/dicom_view_pipeline.h"
#include "render/slide_tiles.h"
#include "support/gl_harness.h"
#include "theme/palette.h"
#include "theme/widget_stage.h"
#include "ui/panels.h"

namespace corvane::app {
namespace {

namespace gui = platform::gui;
using corvane::testing::keep_screenshot;
using corvane::testing::pixel_at;
using corvane::testing::save_screenshot;
using testing::AppHarness;

// The application's frames in a window of `width` × `height` points, with a scripted pointer.
struct CentralStage {
  // The palette comes from the same dark flag as the stage, so its colours can be compared with
  // rendered pixels. Tests assert the stage before the first frame, since frame() dereferences it.
  CentralStage(std::uint32_t width, std::uint32_t height, bool dark)
      : stage(theme::test::WidgetStage::create(width, height, dark)), palette(theme::palette(dark)) {}

  // Runs one whole frame of the central panel and returns its pixels. The input is taken by value,
  // so the clock fields set here leave the caller's copy alone and one input can serve several
  // frames.
  RgbaBuffer frame(ui::FrameInput input = {}) {
    ui::Context& ctx = stage->ctx;
    ctx.prepare_frame();
    corvane::testing::ToolkitInput toolkit;
    toolkit.mouse_position = mouse;
    toolkit.mouse_down = buttons;
    toolkit.delta_time = stage->dt;
    // The toolkit and the UI context get the same time step, so both see the same pace of time.
    input.time = stage->time;
    input.frame_time = stage->dt;
    RgbaBuffer pixels = stage->gl->run_frame(
        [&] {
          ctx.begin_frame(input);
          ui::central_panel(ctx, {{}, palette.canvas}, [&](ui::Region& area) {
            // Results land in the stage's own members. Nothing here clears the action, so a test
            // that clicks twice must reset it in between.
            show_central_panel(area, *h.app, palette, action, frame_steps);
          });
          ctx.end_frame();
        },
        toolkit);
    // The clock moves on only after the frame, so the next one starts exactly one step later.
    stage->time += stage->dt;
    return pixels;
  }

  // The pointer rests at `at`, then a primary click.
  void click(ImVec2 at) {
    // Hover, press and release each get their own frame, because the UI recognises a click from
    // the change of button state between frames. The pointer stays at the spot afterwards.
    mouse = at;
    frame();
    buttons[0] = true;
    frame();
    buttons[0] = false;
    frame();
  }

  // The application's GPU objects go before the harness that made them.
  std::unique_ptr<theme::test::WidgetStage> stage;
  // Members are destroyed in reverse order of declaration, so this one must stay below the stage.
  AppHarness h;
  theme::ThemePalette palette;
  // Far outside the window, so nothing is hovered until a test moves the pointer.
  ImVec2 mouse{-1000, -1000};
  // Index 0 is the primary button and index 1 the right one.
  std::array<bool, 5> buttons{};
  std::optional<FileAction> action;
  std::int32_t frame_steps = 0;
};

// Compares exactly and ignores alpha, so blended edge pixels do not count as the colour.
bool same_colour(std::array<std::uint8_t, 4> pixel, ui::Color32 colour) {
  return pixel[0] == colour.r && pixel[1] == colour.g && pixel[2] == colour.b;
}

// The centre of the pixels of `colour`, when there are any.
std::optional<ImVec2> centre_of(const RgbaBuffer& pixels, ui::Color32 colour) {
  // Averages the positions of all matching pixels. Two separate patches would give a point between
  // them, so a caller that clicks on the result needs a colour that marks a single shape.
  double sx = 0;
  double sy = 0;
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      if (same_colour(pixel_at(pixels, x, y), colour)) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  // Without a match the mean would divide by zero.
  if (n == 0) {
    return std::nullopt;
  }
  return ImVec2{static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

TEST(StartPageGl, BothLanguagesAndThemesWithTheRecentCard) {
  for (const bool dark : {true, false}) {
    for (const bool english : {false, true}) {
      CentralStage s(720, 500, dark);
      ASSERT_TRUE(s.stage);
      s.h.app->english = english;
      s.h.app->recent = {"/data/slides/case 12.svs", "/data/mr/knee", "/pictures/mask.png"};
      RgbaBuffer pixels;
      // Only the picture of the last of the three frames is kept and checked.
      for (int i = 0; i < 3; ++i) {
        pixels = s.frame();
      }
      const std::string name =
          std::string("start_page_") + (dark ? "dark" : "light") + (english ? "_en" : "_zh");
      save_screenshot(name, pixels);
      // The illustration's circle at the top of the box: 360 × 326 centred in the view.
      const float top = (500 - 326) / 2.0f;
      // 326 is the box height with the actions and three recent rows, so the top is at 87 and the
      // sample at y 99. Another number of recent entries would move the circle away from this
      // point.
      EXPECT_TRUE(same_colour(pixel_at(pixels, 360, static_cast<std::uint32_t>(top + 12)), s.palette.surface))
          << name;
      EXPECT_TRUE(same_colour(pixel_at(pixels, 10, 10), s.palette.canvas)) << name;
      EXPECT_TRUE(centre_of(pixels, s.palette.accent)) << name << ": no primary button";
      // The pointer never entered the window, so drawing the page alone must not produce an
      // action.
      EXPECT_FALSE(s.action);
    }
  }
}

TEST(StartPageGl, OpenFileAndRecentRowsAnswerClicks) {
  CentralStage s(720, 500, true);
  ASSERT_TRUE(s.stage);
  s.h.app->english = true;
  s.h.app->recent = {"/data/a.png", "/data/b.png"};
  s.frame();
  const RgbaBuffer pixels = s.frame();
  // The button is found by its accent colour, not by fixed coordinates, and while the pointer is
  // still outside the window, so in its unhovered look.
  const auto button = centre_of(s.frame(), s.palette.accent);
  ASSERT_TRUE(button);
  s.click(*button);
  ASSERT_TRUE(s.action);
  EXPECT_TRUE(std::holds_alternative<OpenFile>(*s.action));

  // The second recent row: the card's last 30-point row, above its 12-point margin.
  std::uint32_t card_bottom = 499;
  // Walks up the middle column from the bottom row to the first surface pixel, which is the card's
  // lower edge. The test for zero keeps the unsigned counter from wrapping round when no such
  // pixel exists.
  while (card_bottom > 0 && !same_colour(pixel_at(pixels, 360, card_bottom), s.palette.surface)) {
    --card_bottom;
  }
  // Otherwise the OpenFile left by the first click would satisfy the next assertion.
  s.action.reset();
  // Up 12 for the margin and 15 for half a row gives the centre of the last row.
  s.click({360, static_cast<float>(card_bottom) - 12 - 15});
  ASSERT_TRUE(s.action);
  ASSERT_TRUE(std::holds_alternative<OpenRecent>(*s.action));
  EXPECT_EQ(std::get<OpenRecent>(*s.action).path, "/data/b.png");
}

TEST(StartPageGl, FilesDraggedOverTheWindowShowTheDropHintEvenWhileLoading) {
  CentralStage s(400, 300, true);
  ASSERT_TRUE(s.stage);
  s.h.app->loading = true;
  ui::FrameInput input;
  // One file entry with default fields is enough to count as a drag over the window.
  input.hovered_files = {{}};
  s.frame(input);
  const RgbaBuffer pixels = s.frame(input);
  keep_screenshot("drop_hint", pixels);
  // selected_bg at 60 % over the canvas.
  const ui::Color32 tint = s.palette.selected_bg;
  const ui::Color32 canvas = s.palette.canvas;
  // For example, 200 over 100 gives 120 + 40 = 160. The checks allow a difference of 2 for
  // rounding.
  const auto blend = [](std::uint8_t over, std::uint8_t under) { return over * 0.6 + under * 0.4; };
  const auto inside = pixel_at(pixels, 40, 40);
  EXPECT_NEAR(inside[0], blend(tint.r, canvas.r), 2);
  EXPECT_NEAR(inside[1], blend(tint.g, canvas.g), 2);
  EXPECT_NEAR(inside[2], blend(tint.b, canvas.b), 2);
  // This point lies outside the dashed outline at 16 points, where the canvas stays untinted.
  EXPECT_TRUE(same_colour(pixel_at(pixels, 8, 40), canvas));
  // Along the top side from the corner: a dash over 16 … 24, a gap over 24 … 30, the next dash.
  EXPECT_TRUE(same_colour(pixel_at(pixels, 20, 16), s.palette.accent));
  // A dash of 8 and a gap of 6 repeat every 14 points, so 20, 27 and 34 fall in the first dash,
  // the gap and the second dash, which spans 30 to 38.
  EXPECT_FALSE(same_colour(pixel_at(pixels, 27, 16), s.palette.accent));
  EXPECT_TRUE(same_colour(pixel_at(pixels, 34, 16), s.palette.accent));
}

// A texture of the harness's GPU, drawn under its own toolkit id.
class GpuTexture final : public render::ViewTexture {
 public:
  // Shares ownership, so the GPU texture lives at least as long as this wrapper and the id stays
  // usable.
  explicit GpuTexture(std::shared_ptr<gui::Texture> texture) : texture_(std::move(texture)) {}
  void* toolkit_id() const override { return texture_->toolkit_id(); }

 private:
  std::shared_ptr<gui::Texture> texture_;
};

TextureHandle solid_texture(const gui::GpuDevice& device, const gui::GpuQueue& queue, std::uint32_t size,
                            std::array<std::uint8_t, 4> rgba) {
  auto texture = device.create_texture(
      {"wsi tile", gui::TextureDimension::D2, gui::TextureFormat::Rgba8Unorm, size, size});
  EXPECT_TRUE(texture);
  std::vector<std::uint8_t> bytes;
  // Appends four bytes per pixel with no row padding, so a side of 256 makes 262144 bytes.
  for (std::uint32_t i = 0; i < size * size; ++i) {
    bytes.insert(bytes.end(), rgba.begin(), rgba.end());
  }
  EXPECT_TRUE(queue.write_texture(**texture, std::as_bytes(std::span(bytes))));
  return std::make_unique<GpuTexture>(std::move(*texture));
}

TEST(CentralViewGl, SlideDrawsItsCachedTileAndAsksForTheMissingOneOnce) {
  CentralStage s(600, 400, true);
  ASSERT_TRUE(s.stage);
  source::SlideInfo info;
  // A single level of 512 × 256 is two tiles side by side. Only the left one is put in the cache
  // below, which leaves {0, 1, 0} to be requested.
  info.levels = {{1, 1, 512, 256}};
  SlideDocument& slide = s.h.app->document.emplace<SlideDocument>(std::move(info));
  slide.tiles.tiles.emplace(
      wsi::TileKey{0, 0, 0},
      TileTexture{solid_texture(s.stage->gl->device(), s.stage->gl->queue(), 256, {200, 30, 30, 255}),
                  256 * 256 * 4, 0});
  s.frame();
  const RgbaBuffer pixels = s.frame();
  keep_screenshot("slide_one_tile", pixels);
  // Fitted: 512 × 256 at 0.96 × 600 / 512 = 1.125 points per pixel, centred.
  EXPECT_DOUBLE_EQ(s.h.app->view.zoom, 1.125);
  // The slide is 576 points wide, from x 12 to 588, and its tiles meet at 300, so the two samples
  // lie well inside the left and the right tile.
  EXPECT_EQ(pixel_at(pixels, 300 - 100, 200), (std::array<std::uint8_t, 4>{200, 30, 30, 255}));
  EXPECT_TRUE(same_colour(pixel_at(pixels, 300 + 100, 200), render::kSlideBackground));
  // Two frames were drawn while the tile was missing, yet one request was recorded: the second
  // frame must not ask again.
  ASSERT_EQ(s.h.loader->views.size(), 1u);
  EXPECT_EQ(std::get<source::TilesRequest>(s.h.loader->views[0]).tiles,
            (std::vector<wsi::TileKey>{{0, 1, 0}}));
  // The application has to keep the stamp that the loader returned for its view request.
  EXPECT_EQ(s.h.app->stamp, s.h.loader->stamp);
}

TEST(CentralViewGl, PictureMakesTexturesOfItsVisibleTilesAndAClickPicksAnInstance) {
  CentralStage s(600, 400, true);
  ASSERT_TRUE(s.stage);
  // 513 × 300, grey samples: id 7 everywhere but the last column, id 0 there.
  raster::RasterImage image;
  // One column more than 512 forces a second tile that is a single pixel wide, which the size
  // check below recognises as {1, 300}.
  image.image = RgbaBuffer{513, 300, std::vector<std::uint8_t>(std::size_t{513} * 300 * 4, 255)};
  std::vector<std::uint16_t> samples(std::size_t{513} * 300, 7);
  for (std::size_t row = 0; row < 300; ++row) {
    samples[row * 513 + 512] = 0;
  }
  image.samples = std::move(samples);
  auto& picture = s.h.app->document.emplace<raster::RasterDocument>(std::move(image));
  picture.mask_mode = raster::MaskDisplayMode::InstanceMask;
  // Drops any names logged before this point, so the counts below cover the tiles alone.
  s.h.gpu->names.clear();
  s.frame();
  EXPECT_EQ(s.h.gpu->names, (std::vector<std::string>{"raster tile", "raster tile"}));
  EXPECT_EQ(s.h.gpu->last_size, (std::pair<std::uint32_t, std::uint32_t>{1, 300}));
  ASSERT_TRUE(picture.visible_rect);
  s.frame();
  EXPECT_EQ(s.h.gpu->names.size(), 2u) << "made tiles are kept";

  // The window's centre falls on the picture's centre, where the sample is 7.
  s.click({300, 200});
  EXPECT_EQ(picture.highlighted_id, 7u);
  // Both tiles are made anew, two more on top of the first two, although the narrow one holds only
  // id 0.
  EXPECT_EQ(s.h.gpu->names.size(), 4u) << "the highlight paints the tiles again";
  ASSERT_TRUE(s.h.app->hover_position);
  // Half of 513 columns is 256.5, with half a pixel of tolerance.
  EXPECT_NEAR(s.h.app->hover_position->first, 256.5, 0.5);
}

TEST(CentralViewGl, PictureTilesTheGpuRefusedAreNotAskedForAgainUntilRepainted) {
  CentralStage s(600, 400, true);
  ASSERT_TRUE(s.stage);
  raster::RasterImage image;
  image.image = RgbaBuffer{513, 300, std::vector<std::uint8_t>(std::size_t{513} * 300 * 4, 255)};
  image.samples = std::vector<std::uint16_t>(std::size_t{513} * 300, 7);
  auto& picture = s.h.app->document.emplace<raster::RasterDocument>(std::move(image));
  picture.mask_mode = raster::MaskDisplayMode::InstanceMask;
  s.h.gpu->fail_textures = true;
  s.frame();
  EXPECT_EQ(s.h.gpu->refused_textures, 2);
  s.frame();
  EXPECT_EQ(s.h.gpu->refused_textures, 2) << "a refused tile is not coloured and offered every frame";
  // The highlight drops the painted tiles, so both are asked for once more.
  s.h.gpu->fail_textures = false;
  s.h.gpu->names.clear();
  s.click({300, 200});
  EXPECT_EQ(picture.highlighted_id, 7u);
  EXPECT_EQ(s.h.gpu->names, (std::vector<std::string>{"raster tile", "raster tile"}));
}

// The "DICOM view" pipeline of the harness, with grey frames uploaded by the test.
class PipelineFactory final : public TextureFactory {
 public:
  explicit PipelineFactory(render::DicomViewPipeline pipeline) : pipeline_(std::move(pipeline)) {}
  std::uint32_t max_texture_side() const override { return 16384; }
  // The pointer leads into this object, so it is valid only while the factory lives. FakeGpu
  // returns null here, which is why the grey frame test needs this class.
  const render::DicomViewPipeline* dicom_view_pipeline() const override { return &pipeline_; }
  Result<TextureHandle> create_texture(std::string_view, std::uint32_t, std::uint32_t,
                                       std::span<const std::uint8_t>, TextureFilter) override {
    // Creation through this factory fails on purpose: the test uploads its frame itself and places
    // it in the study.
    return fail(Error::plain("not used"));
  }
  Result<render::FrameGpuState> create_gray_frame(const dicom::GrayFrame&,
                                                  std::span<const std::uint32_t>) override {
    return fail(Error::plain("not used"));
  }

 private:
  render::DicomViewPipeline pipeline_;
};

// Builds by hand the GPU state of one grey frame: its samples, a lookup buffer and a window
// buffer, tied together in a bind group that follows the pipeline's layout.
render::FrameGpuState upload_gray(corvane::testing::GlHarness& gl, const render::DicomViewPipeline& pipeline,
                                  const dicom::GrayFrame& frame) {
  const gui::GpuDevice& device = gl.device();
  auto texture = device.create_texture(
      {"DICOM frame", gui::TextureDimension::D2, gui::TextureFormat::R32Float, frame.columns, frame.rows});
  EXPECT_TRUE(texture);
  // The format holds one float per pixel, so the frame must carry columns × rows samples.
  EXPECT_TRUE(gl.queue().write_texture(**texture, std::as_bytes(std::span(frame.pixels))));
  // The frame has no lookup table, but binding 1 still needs a buffer, so a single zero word fills
  // it.
  const std::uint32_t word = 0;
  auto words = device.create_buffer({"DICOM VOI LUT", 4, gui::BufferUsageStorage | gui::BufferUsageCopyDst});
  EXPECT_TRUE(words);
  EXPECT_TRUE(gl.queue().write_buffer(**words, 0, std::as_bytes(std::span(&word, 1))));
  // Nothing is written to this buffer here. Its copy usage lets it be filled later, and the
  // returned state carries it beside the group that binds it.
  auto window = device.create_buffer(
      {"DICOM window", sizeof(render::DicomViewParams), gui::BufferUsageUniform | gui::BufferUsageCopyDst});
  EXPECT_TRUE(window);
  auto group = device.create_bind_group("DICOM view", pipeline.layout,
                                        {{0, std::shared_ptr<const gui::Texture>(*texture)},
                                         {1, std::shared_ptr<const gui::Buffer>(*words)},
                                         {2, std::shared_ptr<const gui::Buffer>(*window)}});
  EXPECT_TRUE(group) << group.error().long_form();
  return render::FrameGpuState{*group, *window, {0, 1, 1}};
}

// Opens a one-frame study showing the grey frame `columns` × `rows` of `pixels` with its markers, windowed
// at centre 50 and width 100 through the harness's "DICOM view" pipeline; false without the pipeline.
bool show_grey_frame(CentralStage& s, std::uint32_t columns, std::uint32_t rows,
                     std::span<const float> pixels, const dicom::OrientationMarkers& markers) {
  corvane::testing::GlHarness& gl = *s.stage->gl;
  auto pipeline = render::create_dicom_view_pipeline(gl.device(), gl.shared_renderer(), gl.target_is_srgb());
  if (!pipeline) {
    ADD_FAILURE() << pipeline.error().long_form();
    return false;
  }
  auto factory = std::make_unique<PipelineFactory>(std::move(*pipeline));
  const PipelineFactory& gpu = *factory;
  s.h.app->gpu = std::move(factory);

  auto scan = std::const_pointer_cast<dicom::DicomScan>(testing::study_index({{{1}}}));
  dicom::FrameRecord& record = scan->studies[0].series[0].stacks[0].frames[0];
  record.columns = columns;
  record.rows = rows;
  record.orientation_markers = markers;
  StudyDocument& study = s.h.app->document.emplace<StudyDocument>(scan);
  auto frame = std::make_shared<dicom::GrayFrame>(*testing::gray_frame(columns, rows));
  frame->pixels.assign(pixels.begin(), pixels.end());
  study.gray_frame = frame;
  study.gpu_frame = upload_gray(gl, *gpu.dicom_view_pipeline(), *frame);
  study.frame_shown = 0;
  study.window = {1, 50, 100};
  return true;
}

TEST(CentralViewGl, GreyFramePaintedWithEdgeLabelsAndWindowedByARightDrag) {
  CentralStage s(400, 300, true);
  ASSERT_TRUE(s.stage);
  ASSERT_TRUE(show_grey_frame(s, 2, 1, std::array{0.0f, 100.0f}, {"R", "L", "A", "P"}));
  const StudyDocument& study = std::get<StudyDocument>(s.h.app->document);

  s.frame();
  RgbaBuffer pixels = s.frame();
  keep_screenshot("dicom_grey_frame", pixels);
  // 2 × 1 fitted into 400 × 300 at 192 points per pixel: columns 8 … 200 and 200 … 392 across the middle.
  const std::uint8_t dark = pixel_at(pixels, 100, 150)[0];
  const std::uint8_t light = pixel_at(pixels, 300, 150)[0];
  EXPECT_LT(dark, 80);
  EXPECT_GT(light, 175);
  // The left marker's box, 12 points in from the left edge, in annotation_bg over the frame.
  EXPECT_NE(pixel_at(pixels, 14, 150), pixel_at(pixels, 4, 150));

  // Right drag 40 points up and right: the centre rises by 0.5 × 40, the width grows by 0.5 × 40.
  s.mouse = {200, 150};
  s.frame();
  s.buttons[1] = true;
  s.frame();
  for (int i = 0; i < 4; ++i) {
    s.mouse = s.mouse + ImVec2{10, -10};
    s.frame();
  }
  s.buttons[1] = false;
  s.frame();
  EXPECT_EQ(study.window.function, 1);
  EXPECT_GT(study.window.center, 50);
  EXPECT_GT(study.window.width, 100);
  EXPECT_EQ(s.h.app->view.fit, true) << "a right drag does not pan";
}

// Screenshots in both themes and languages: a grey frame's orientation markers with the zoom bar in the
// normal and the compact view, and a slide's navigator once its overview failed.
TEST(CentralViewGl, MarkersAboveTheZoomBarAndAFailedOverview) {
  for (const bool dark : {true, false}) {
    for (const bool english : {false, true}) {
      const std::string suffix = std::string(dark ? "dark" : "light") + (english ? "_en" : "_zh");
      for (const auto& [view, width, height] : {std::tuple{"normal", 640u, 400u}, {"compact", 400u, 300u}}) {
        CentralStage s(width, height, dark);
        ASSERT_TRUE(s.stage);
        s.h.app->english = english;
        ASSERT_TRUE(show_grey_frame(s, 2, 2, std::array{0.0f, 100.0f, 60.0f, 30.0f}, {"R", "L", "AF", "PH"}));
        s.frame();
        s.frame();
        const std::string name = std::string("central_markers_") + view + "_" + suffix;
        EXPECT_TRUE(std::filesystem::exists(save_screenshot(name, s.frame()))) << name;
      }
      CentralStage s(640, 400, dark);
      ASSERT_TRUE(s.stage);
      s.h.app->english = english;
      source::SlideInfo info;
      info.levels = {{1, 1, 512, 256}};
      SlideDocument& slide = s.h.app->document.emplace<SlideDocument>(std::move(info));
      slide.tiles.overview_failed = true;
      s.frame();
      s.frame();
      const std::string name = "central_overview_unavailable_" + suffix;
      EXPECT_TRUE(std::filesystem::exists(save_screenshot(name, s.frame()))) << name;
    }
  }
}

}  // namespace
}  // namespace corvane::app
