// The loader's events applied to the application: which stamps are dropped, what each event does to the
// document and the loading flag, the tile cache, associated images and grey frames on the GPU.
#include <gtest/gtest.h>

#include <functional>

#include "app/loader_events.h"
#include "app/open_road.h"
#include "app_fakes.h"

namespace corvane::app {
namespace {

using testing::AppHarness;
using testing::picture;

// What the application holds before the event under test arrives. `Empty` still has an open
// request running, but no document yet.
enum class Start { Empty, Slide, Study };

source::SlideInfo slide_info() {
  source::SlideInfo info;
  info.format_name = "generic-tiff";
  info.levels = {wsi::SlideLevel{1, 1, 1000, 800}};
  return info;
}

// Only the last index varies, the frame within the first stack, and it is the number the tests
// compare with `frame` and `frame_shown`.
source::StudyFrame study_frame(std::uint64_t frame) {
  return source::StudyFrame{testing::gray_frame(4, 3), {0, 0, 0, frame}};
}

// An application with an open request served up to the document kind, and one more view request after it,
// so that an event can carry an older view generation than the application's.
void start_with(AppHarness& h, Start start) {
  // Opening comes first because the events that follow are only accepted for a current open
  // request. They must be drained before the extra view request below makes the stamp newer.
  open_path(*h.app, std::filesystem::path("/data/case"));
  if (start == Start::Slide) {
    h.send(source::SlideOpened{slide_info()});
  } else if (start == Start::Study) {
    h.send(source::StudyOpened{testing::study_index({{{4}}})});
  }
  drain_loader(*h.app);
  // The returned stamp must be stored, since arriving events are compared with the application's
  // own stamp. One view generation less then stands for an older request of the same open.
  h.app->stamp = h.app->loader->request_view(source::MainRequest{});
  // Forced on so that a test can tell an event that ends loading from one that leaves the flag
  // alone.
  h.app->loading = true;
}

// One loader event with the state it needs and its expected effect. `make` builds a new event for
// each of the three runs, and `applied` must be false before the event, or the runs that expect it
// to be dropped would prove nothing.
struct EventCase {
  const char* name;
  Start start;
  std::function<source::LoaderEvent()> make;
  // Applied even when an older view request sent it.
  bool open_level;
  // Checked only when the event carries the current stamp. An opened slide or study stays loading
  // because its first image is still to come, whereas an opened picture is complete.
  bool loading_after;
  std::function<bool(const ViewerApp&)> applied;
};

// Null when another kind of document is open. The pointer leads into `app.document`, so it must
// not be used after the document has been replaced.
template <typename Document>
const Document* document(const ViewerApp& app) {
  return std::get_if<Document>(&app.document);
}

// Some `applied` checks dereference the document without testing it, which holds only because
// their `Start` has already opened that kind. A new case must pair the two in the same way.
std::vector<EventCase> event_cases() {
  return {
      {"ImageOpened", Start::Empty,
       [] {
         raster::RasterImage image;
         image.image = picture(2, 2);
         return source::ImageOpened{std::move(image)};
       },
       true, false, [](const ViewerApp& app) { return document<raster::RasterDocument>(app) != nullptr; }},
      {"SlideOpened", Start::Empty, [] { return source::SlideOpened{slide_info()}; }, true, true,
       [](const ViewerApp& app) { return document<SlideDocument>(app) != nullptr; }},
      {"StudyOpened", Start::Empty, [] { return source::StudyOpened{testing::study_index({{{2}}})}; }, true,
       true, [](const ViewerApp& app) { return document<StudyDocument>(app) != nullptr; }},
      {"SlideOverview", Start::Slide, [] { return source::SlideOverview{picture(8, 6)}; }, true, false,
       [](const ViewerApp& app) { return document<SlideDocument>(app)->tiles.overview != nullptr; }},
      {"SlideTile", Start::Slide,
       [] {
         // A tile is one of many, so it leaves the loading flag on, whereas the overview clears
         // it.
         return source::SlideTile{{0, 1, 2}, picture(256, 256)};
       },
       false, true,
       [](const ViewerApp& app) { return document<SlideDocument>(app)->tiles.tiles.size() == 1; }},
      {"StudyFrame", Start::Study, [] { return study_frame(2); }, false, false,
       [](const ViewerApp& app) { return document<StudyDocument>(app)->frame_shown == 2u; }},
      {"AssociatedImage", Start::Slide,
       [] {
         return source::AssociatedImage{"label", picture(30, 20)};
       },
       false, false,
       [](const ViewerApp& app) { return document<SlideDocument>(app)->associated_name == "label"; }},
      {"AssociatedThumbnail", Start::Slide,
       [] {
         return source::AssociatedThumbnail{"macro", picture(30, 20)};
       },
       true, true,
       [](const ViewerApp& app) { return document<SlideDocument>(app)->thumbnails.contains("macro"); }},
      {"StudyFrameFailed", Start::Study,
       [] {
         // A failed frame still moves the study's position to 3, so the position follows the
         // request even when there is nothing to show.
         return source::StudyFrameFailed{Error::plain("broken"), {0, 0, 0, 3}};
       },
       false, false, [](const ViewerApp& app) { return document<StudyDocument>(app)->frame == 3; }},
      {"RequestFailed", Start::Empty, [] { return source::RequestFailed{Error::plain("unreadable")}; }, false,
       false, [](const ViewerApp& app) { return app.status.has_value(); }},
  };
}

TEST(LoaderEvents, EachEventIsAppliedForItsOwnRequestAndDroppedForAnOlderOne) {
  for (const EventCase& c : event_cases()) {
    SCOPED_TRACE(c.name);
    {
      // Each run gets a harness of its own, because an event applied in one would make `applied`
      // true in the next.
      AppHarness h;
      start_with(h, c.start);
      h.send(h.app->stamp, c.make());
      drain_loader(*h.app);
      EXPECT_TRUE(c.applied(*h.app));
      EXPECT_EQ(h.app->loading, c.loading_after);
    }
    {
      AppHarness h;
      start_with(h, c.start);
      // An event from an earlier open is dropped whatever its kind, even one marked `open_level`,
      // and it must not end the loading of the newer request.
      h.send({h.app->stamp.open_generation - 1, h.app->stamp.view_generation}, c.make());
      drain_loader(*h.app);
      EXPECT_FALSE(c.applied(*h.app));
      EXPECT_TRUE(h.app->loading);
    }
    {
      AppHarness h;
      start_with(h, c.start);
      // Same open, older view: overviews, thumbnails and opened documents belong to the whole open
      // and still count, while tiles, frames, associated images and request failures are outdated.
      h.send({h.app->stamp.open_generation, h.app->stamp.view_generation - 1}, c.make());
      drain_loader(*h.app);
      EXPECT_EQ(c.applied(*h.app), c.open_level);
    }
  }
}

// The stamps are current here, so only the mismatch with the open document keeps the contents out.
// The loading flag is still handled as it would be for a matching document: tiles and thumbnails
// leave it on, the others clear it.
TEST(LoaderEvents, AnEventForAnotherDocumentKindOnlyChangesTheLoadingFlag) {
  struct Case {
    const char* name;
    Start start;
    std::function<source::LoaderEvent()> make;
    bool loading_after;
  };
  const Case cases[] = {
      {"overview without a slide", Start::Study, [] { return source::SlideOverview{picture(8, 6)}; }, false},
      {"tile without a slide", Start::Empty,
       [] {
         return source::SlideTile{{0, 0, 0}, picture(4, 4)};
       },
       true},
      {"frame without a study", Start::Slide, [] { return study_frame(0); }, false},
      {"associated image without a slide", Start::Study,
       [] {
         return source::AssociatedImage{"label", picture(4, 4)};
       },
       false},
      {"thumbnail without a slide", Start::Empty,
       [] {
         return source::AssociatedThumbnail{"label", picture(4, 4)};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    start_with(h, c.start);
    // Taken after the setup, so that only an upload caused by the event itself can change the
    // count.
    const std::size_t textures = h.gpu->names.size();
    const std::size_t document_kind = h.app->document.index();
    h.send(h.app->stamp, c.make());
    drain_loader(*h.app);
    EXPECT_EQ(h.app->loading, c.loading_after);
    EXPECT_EQ(h.app->document.index(), document_kind);
    EXPECT_EQ(h.gpu->names.size(), textures);
    EXPECT_FALSE(h.app->status.has_value());
  }
}

TEST(LoaderEvents, AnOpenedStudySelectsTheFirstSeriesThatDoesNotStartWithReferenceImages) {
  using testing::StackShape;
  struct Case {
    const char* name;
    std::vector<std::vector<StackShape>> series;
    std::uint64_t series_selected;
    bool search_forward;
  };
  // Only a series' first stack decides: in the second case series 1 is chosen although its second
  // stack holds reference images. When every series starts with them, the choice falls back to
  // series 0 and the request does not search forward.
  const Case cases[] = {
      {"first series", {{{3}}, {{3}}}, 0, true},
      {"after a reference series", {{{1, true}}, {{5}, {1, true}}}, 1, true},
      {"every series starts with reference images", {{{1, true}}, {{2, true}}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    start_with(h, Start::Empty);
    h.send(h.app->stamp, source::StudyOpened{testing::study_index(c.series)});
    drain_loader(*h.app);
    const auto* study = document<StudyDocument>(*h.app);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->selection, (StackAddress{0, c.series_selected, 0}));
    const auto& request = std::get<source::FrameRequest>(h.loader->views.back());
    EXPECT_EQ(request.series, c.series_selected);
    EXPECT_EQ(request.frame, 0u);
    EXPECT_EQ(request.search_forward, c.search_forward);
    // Selecting the series sends a new view request. If its stamp were not taken over, the frame
    // sent in reply would be dropped as belonging to another request.
    EXPECT_EQ(h.app->stamp, h.loader->stamp);
    EXPECT_TRUE(h.app->loading);
  }
}

TEST(LoaderEvents, FailuresSetTheStatusWithTheirContext) {
  AppHarness h;
  start_with(h, Start::Slide);
  h.send(h.app->stamp, source::SlideOverview{fail(Error::plain("no level"))});
  drain_loader(*h.app);
  LanguageScope english(1);
  EXPECT_EQ(h.app->status->long_form(), "Couldn’t load slide preview: no level");
  EXPECT_TRUE(document<SlideDocument>(*h.app)->tiles.overview_failed);

  h.send(h.app->stamp, source::SlideTile{{1, 2, 3}, fail(Error::plain("bad chunk"))});
  drain_loader(*h.app);
  EXPECT_EQ(h.app->status->long_form(), "Couldn’t load image tile: bad chunk");
  EXPECT_TRUE(document<SlideDocument>(*h.app)->tiles.failed.contains({1, 2, 3}));
}

TEST(LoaderEvents, AGreyFrameTakesItsDefaultWindowOnlyWhenNoneFitsIt) {
  struct Case {
    const char* name;
    render::VoiWindow before;
    bool frame_has_lookup;
    render::VoiWindow after;
  };
  const render::VoiWindow frame_default{2, 40, 400};
  const Case cases[] = {
      {"none chosen", {render::kNoVoiFunction, 0, 0}, false, frame_default},
      {"the user's linear window", {0, 100, 50}, false, {0, 100, 50}},
      {"a lookup window, frame without a table", {3, 1, 1}, false, frame_default},
      {"a lookup window, frame with a table", {3, 1, 1}, true, {3, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    start_with(h, Start::Study);
    auto& study = std::get<StudyDocument>(h.app->document);
    study.window = c.before;
    h.send(h.app->stamp,
           source::StudyFrame{testing::gray_frame(5, 4, c.frame_has_lookup), source::FrameIndex{0, 0, 0, 1}});
    drain_loader(*h.app);
    EXPECT_EQ(study.window, c.after);
    EXPECT_EQ(study.frame_shown, 1u);
    ASSERT_TRUE(study.gpu_frame.has_value());
    ASSERT_NE(study.gray_frame, nullptr);
    if (c.frame_has_lookup) {
      EXPECT_EQ(h.gpu->last_lookup, (std::vector<std::uint32_t>{7, 9, 65535}));
      EXPECT_EQ(study.gpu_frame->lut.first, -1024.0f);
      EXPECT_EQ(study.gpu_frame->lut.maximum, 65535.0f);
      EXPECT_EQ(study.gpu_frame->lut.entries, 3u);
    } else {
      EXPECT_EQ(h.gpu->last_lookup, (std::vector<std::uint32_t>{0}));
      EXPECT_EQ(study.gpu_frame->lut.first, 0.0f);
      EXPECT_EQ(study.gpu_frame->lut.maximum, 1.0f);
      EXPECT_EQ(study.gpu_frame->lut.entries, 1u);
    }
  }
}

TEST(LoaderEvents, AGreyFrameTheGpuCannotHoldIsReportedAndNothingIsShown) {
  struct Case {
    const char* name;
    std::uint32_t columns;
    bool out_of_memory;
    const char* message;
  };
  // The limit is set to 512 below, so 513 columns is the smallest width that fails. The second
  // case fits with 64 columns and fails only in the allocation.
  const Case cases[] = {
      {"wider than the texture limit", 513, false, "Frame exceeds the GPU texture size limit (512 pixels)"},
      {"out of GPU memory", 64, true, "out of GPU memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.gpu->max_side = 512;
    start_with(h, Start::Study);
    h.send(h.app->stamp, study_frame(0));
    drain_loader(*h.app);
    const auto& study = std::get<StudyDocument>(h.app->document);
    EXPECT_EQ(study.frame_shown, 0u) << "a frame is shown before the failing one";
    // Switched on only now, because the first frame has to upload successfully for the test to see
    // it taken away.
    h.gpu->fail_gray_frames = c.out_of_memory;

    h.send(h.app->stamp, source::StudyFrame{testing::gray_frame(c.columns, 8), {0, 0, 0, 3}});
    drain_loader(*h.app);
    ASSERT_TRUE(h.app->status.has_value());
    LanguageScope english(1);
    EXPECT_EQ(h.app->status->long_form(), c.message);
    EXPECT_FALSE(study.frame_shown.has_value());
    EXPECT_FALSE(study.gpu_frame.has_value());
    EXPECT_EQ(study.gray_frame, nullptr);
    // The earlier frame's GPU data is released too, so the view does not go on showing frame 0
    // while the study stands at frame 3.
    EXPECT_EQ(h.gpu->live_gray_frames, 0);
    EXPECT_EQ(study.frame, 3u);
    EXPECT_FALSE(h.app->loading);
  }
}

TEST(LoaderEvents, AColourFrameBecomesAnRgbTextureAndForgetsTheWindow) {
  AppHarness h;
  start_with(h, Start::Study);
  auto& study = std::get<StudyDocument>(h.app->document);
  study.window = {0, 10, 20};
  // Four bytes per pixel: 3 x 2 x 4 = 24.
  auto rgb = std::make_shared<dicom::RgbFrame>(dicom::RgbFrame{3, 2, std::vector<std::uint8_t>(24, 255)});
  h.send(h.app->stamp, source::StudyFrame{rgb, {0, 0, 0, 1}});
  drain_loader(*h.app);
  EXPECT_EQ(h.gpu->names.back(), "DICOM RGB");
  EXPECT_NE(study.rgb_texture, nullptr);
  EXPECT_EQ(study.frame_shown, 1u);
  // With the window forgotten, the next grey frame takes its own default, as in the test of
  // default windows above.
  EXPECT_EQ(study.window.function, render::kNoVoiFunction);
}

TEST(LoaderEvents, ALargeAssociatedImageIsReducedButKeepsItsReportedSize) {
  AppHarness h;
  start_with(h, Start::Slide);
  // Switched off first to show that a newly shown associated image is fitted to the view again.
  h.app->view.fit = false;
  h.send(h.app->stamp, source::AssociatedImage{"macro", picture(8000, 2000, 9)});
  drain_loader(*h.app);
  const auto& slide = std::get<SlideDocument>(h.app->document);
  EXPECT_EQ(h.gpu->names.back(), "macro");
  // The longer side sets the scale, 4096 / 8000 = 0.512, which makes the height 2000 x 0.512 =
  // 1024. The reported size below stays that of the source.
  EXPECT_EQ(h.gpu->last_size, (std::pair<std::uint32_t, std::uint32_t>{4096, 1024}));
  EXPECT_EQ(slide.associated_size, (std::pair<std::uint32_t, std::uint32_t>{8000, 2000}));
  EXPECT_EQ(slide.associated_name, "macro");
  EXPECT_TRUE(h.app->view.fit);
}

TEST(LoaderEvents, AssociatedImagesAreFittedInto4096ByAveragingBoxes) {
  struct Case {
    std::uint32_t width, height, fitted_width, fitted_height;
  };
  // The shorter side is rounded to the nearest pixel and is at least 1: 100 x 4096 / 5000 = 81.92
  // gives 82, 300 x 4096 / 9000 = 136.5 gives 137, and a height of 1 scaled by 0.04 stays 1. An
  // image of exactly 4096 keeps its size.
  const Case cases[] = {
      {4096, 4096, 4096, 4096}, {5000, 100, 4096, 82}, {100000, 1, 4096, 1}, {300, 9000, 137, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::pair(c.width, c.height)));
    const RgbaBuffer fitted = fit_associated_image(picture(c.width, c.height));
    EXPECT_EQ(fitted.width, c.fitted_width);
    EXPECT_EQ(fitted.height, c.fitted_height);
  }
  // Columns alternating black and white average to mid grey, 4 source pixels per target pixel.
  RgbaBuffer stripes = picture(8192, 2);
  for (std::uint32_t x = 1; x < 8192; x += 2) {
    for (std::uint32_t y = 0; y < 2; ++y) {
      // All four channels are set, alpha included, so the alpha checked at the end is averaged in
      // the same way as the colours.
      std::fill_n(stripes.pixel(x, y), 4, 255);
    }
  }
  const RgbaBuffer fitted = fit_associated_image(std::move(stripes));
  ASSERT_EQ(fitted.width, 4096u);
  ASSERT_EQ(fitted.height, 1u);
  // Each target pixel covers a 2 x 2 box with two pixels of 0 and two of 255: 510 / 4 = 127.5,
  // rounded up to 128. Cutting off the fraction would give 127.
  EXPECT_EQ(fitted.pixel(0, 0)[0], 128);
  // The last target pixel covers source columns 8190 and 8191, which checks that the boxes reach
  // the right edge.
  EXPECT_EQ(fitted.pixel(4095, 0)[3], 128);
}

TEST(LoaderEvents, ReplacingTheDocumentReleasesItsTextures) {
  AppHarness h;
  start_with(h, Start::Slide);
  h.send(h.app->stamp, source::SlideOverview{picture(8, 8)});
  h.send(h.app->stamp, source::AssociatedThumbnail{"label", picture(8, 8)});
  // The same name again replaces the earlier thumbnail, whose texture must be released; otherwise
  // four would be alive below.
  h.send(h.app->stamp, source::AssociatedThumbnail{"label", picture(8, 8)});
  drain_loader(*h.app);
  EXPECT_EQ(h.gpu->live, 3) << "logo, overview and one thumbnail";
  // Opening nothing returns to the start page and drops the slide with its overview and thumbnail,
  // which leaves the logo.
  open_path(*h.app, std::nullopt);
  EXPECT_EQ(h.gpu->live, 1);
}

}  // namespace
}  // namespace corvane::app
