// The open road: what open_path resets, the recent list, the file actions, the open dialogs, and moving
// within a study and a slide.
#include <gtest/gtest.h>

#include <limits>

#include "app/loader_events.h"
#include "app/open_road.h"
#include "app/settings.h"
#include "app_fakes.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "workstation/volume.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::app {
namespace {

using testing::AppHarness;
namespace fs = std::filesystem;

TEST(OpenPath, ResetsEverythingItLists) {
  corvane::testing::TempFolder folder;
  // The content's length is what the file size is checked against further down.
  const fs::path file = folder.write("slide.svs", std::string(1234, 'x'));
  AppHarness h(folder.file("settings"));
  ViewerApp& app = *h.app;

  // The fields set from here on are moved away from the values expected after opening, so that a
  // reset which is left out makes a check fail.
  app.workstation.emplace();
  app.workstation_shown = true;
  app.slider_wheel_accumulator = 0.5f;
  app.playback = workstation::PlaybackSettings{.last_step = {},
                                               .speed = 30,
                                               .playing = true,
                                               .reverse = true,
                                               .loop_playback = false,
                                               .phase_playback = true};
  app.document.emplace<SlideDocument>(source::SlideInfo{});
  app.view = ViewTransform{10, 20, 3, false};
  app.status = Error::plain("old");
  app.hover_position = std::pair(1.0, 2.0);
  // Taken before the call, so a playback time at or after it can only have been set by the call;
  // the field itself started at the clock's epoch.
  const Clock::time_point before = Clock::now();

  open_path(app, file);
  EXPECT_FALSE(app.workstation.has_value());
  EXPECT_FALSE(app.workstation_shown);
  EXPECT_EQ(app.slider_wheel_accumulator, 0);
  EXPECT_GE(app.playback.last_step, before);
  EXPECT_EQ(app.playback.speed, 12);
  EXPECT_FALSE(app.playback.playing);
  EXPECT_FALSE(app.playback.reverse);
  EXPECT_TRUE(app.playback.loop_playback);
  EXPECT_FALSE(app.playback.phase_playback);
  ASSERT_EQ(h.loader->opens.size(), 1u);
  EXPECT_EQ(h.loader->opens[0], file);
  // This is the first open of a fresh application, which fixes the stamp at exactly {1, 0}.
  EXPECT_EQ(app.stamp, (source::RequestStamp{1, 0}));
  EXPECT_TRUE(std::holds_alternative<EmptyDocument>(app.document));
  EXPECT_EQ(app.view, ViewTransform{});
  EXPECT_TRUE(app.loading);
  EXPECT_EQ(app.file_size, 1234u);
  EXPECT_EQ(app.recent, (std::vector<fs::path>{file}));
  // The list is written to disk during the open itself, and a single entry is stored without a
  // line break after it.
  EXPECT_EQ(corvane::testing::read_file_text(folder.file("settings/recent.txt")), file.string());
  EXPECT_EQ(app.current_path, file);
  EXPECT_FALSE(app.status.has_value());
  EXPECT_FALSE(app.hover_position.has_value());
}

TEST(OpenPath, FoldersAndMissingPathsHaveNoFileSize) {
  corvane::testing::TempFolder folder;
  AppHarness h;
  open_path(*h.app, folder.path());
  EXPECT_FALSE(h.app->file_size.has_value());
  // A missing path is not refused at this point: it has no size, but the application still goes
  // into loading.
  open_path(*h.app, folder.file("missing.dcm"));
  EXPECT_FALSE(h.app->file_size.has_value());
  EXPECT_TRUE(h.app->loading);
}

TEST(OpenPath, TheRecentListComparesPathsByComponents) {
  struct Case {
    const char* name;
    std::vector<fs::path> recent;
    fs::path opened;
    std::vector<fs::path> expected;
  };
  // The opened path goes to the front, entries equal to it are removed, and the list is then cut
  // to eight. The new spelling replaces the old one, so "/data/study/" comes back as
  // "/data/study", and "/data/study2" stays because whole components are compared, not a text
  // prefix.
  const Case cases[] = {
      {"new path first", {"/a", "/b"}, "/c", {"/c", "/a", "/b"}},
      {"trailing separator", {"/x", "/data/study/"}, "/data/study", {"/data/study", "/x"}},
      {"repeated separators and a dot",
       {"/data//case/./slide.svs", "/y"},
       "/data/case/slide.svs",
       {"/data/case/slide.svs", "/y"}},
      {"other components stay", {"/data/study2"}, "/data/study", {"/data/study", "/data/study2"}},
      {"the ninth drops the oldest",
       {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"},
       "/9",
       {"/9", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fs::path> recent = c.recent;
    remember_recent(recent, c.opened);
    EXPECT_EQ(recent, c.expected);
  }
  EXPECT_TRUE(same_path("a/b/", "a/b"));
  EXPECT_FALSE(same_path("/a/b", "a/b"));
  // Dot-dot is not resolved, so these two count as different although they may lead to the same
  // folder.
  EXPECT_FALSE(same_path("a/b/..", "a"));
}

TEST(FileActions, CloseKeepsTheRecentListAndClearRecentSavesTheEmptyList) {
  corvane::testing::TempFolder folder;
  const fs::path file = folder.write("picture.png", "png");
  AppHarness h(folder.file("settings"));
  ViewerApp& app = *h.app;
  // Opening from the recent list does the same work as open_path: the three bytes written above
  // come back as the file size.
  dispatch_file_action(app, OpenRecent{file});
  ASSERT_EQ(app.file_size, 3u);

  dispatch_file_action(app, CloseImage{});
  // Closing reaches the loader as an open without a path, so it shows up in the same list as the
  // real opens.
  EXPECT_EQ(h.loader->opens.back(), std::nullopt);
  EXPECT_EQ(app.recent, (std::vector<fs::path>{file}));
  EXPECT_FALSE(app.file_size.has_value());
  EXPECT_FALSE(app.loading);
  EXPECT_FALSE(app.current_path.has_value());
  EXPECT_EQ(corvane::testing::read_file_text(folder.file("settings/recent.txt")), file.string());

  // Clearing saves at once and leaves an empty file in place instead of deleting it.
  dispatch_file_action(app, ClearRecent{});
  EXPECT_TRUE(app.recent.empty());
  EXPECT_TRUE(fs::exists(folder.file("settings/recent.txt")));
  EXPECT_EQ(corvane::testing::read_file_text(folder.file("settings/recent.txt")), "");
}

TEST(OpenDialogs, TitlesFiltersAndStartFolderFollowTheLanguageAndTheCurrentPath) {
  corvane::testing::TempFolder folder;
  const fs::path file = folder.write("case/slide.svs", "x");
  AppHarness h;
  ViewerApp& app = *h.app;

  // The application starts in Chinese with no current path, and the dialog has no answer set,
  // which stands for a cancelled dialog. That gives the first request its Chinese title and no
  // start folder.
  dispatch_file_action(app, OpenFile{});
  ASSERT_EQ(h.dialog->requests.size(), 1u);
  const OpenDialogRequest& chinese = h.dialog->requests[0];
  EXPECT_FALSE(chinese.folder);
  EXPECT_EQ(chinese.title, "打开影像");
  EXPECT_FALSE(chinese.start_folder.has_value());
  std::vector<std::string> names;
  for (const auto& filter : chinese.filters) {
    names.push_back(filter.name);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"影像文件", "全片切片", "JPEG / PNG / WebP", "DICOM", "所有文件"}));
  EXPECT_EQ(chinese.filters[0].extensions.size(), 18u);
  EXPECT_EQ(chinese.filters[1].extensions.back(), "sxs");
  EXPECT_EQ(chinese.filters[3].extensions, (std::vector<std::string>{"dcm", "dicom", "ima"}));
  EXPECT_EQ(chinese.filters[4].extensions, (std::vector<std::string>{"*"}));
  EXPECT_TRUE(h.loader->opens.empty()) << "a cancelled dialog opens nothing";

  app.english = true;
  // From here on each dialog returns this file, also the folder one, since the action opens
  // whatever path the dialog answers with. That makes the file the current path, which the next
  // start folder depends on.
  h.dialog->answer = file;
  dispatch_file_action(app, OpenFolder{});
  const OpenDialogRequest& english = h.dialog->requests[1];
  EXPECT_TRUE(english.folder);
  EXPECT_EQ(english.title, "Open DICOM Study Folder");
  EXPECT_TRUE(english.filters.empty());
  EXPECT_EQ(h.loader->opens.back(), file);

  // From a file the dialog starts in its folder, from a folder in the folder itself.
  dispatch_file_action(app, OpenFile{});
  EXPECT_EQ(h.dialog->requests[2].title, "Open Image");
  EXPECT_EQ(h.dialog->requests[2].filters[0].name, "Image Files");
  EXPECT_EQ(h.dialog->requests[2].start_folder, folder.file("case"));
  // The folder exists because writing the slide above created it. Once it is the current path, it
  // is itself the start folder and not its parent.
  open_path(app, folder.file("case"));
  dispatch_file_action(app, OpenFile{});
  EXPECT_EQ(h.dialog->requests[3].start_folder, folder.file("case"));
}

// An application with a study of two series open, the second series showing frame 0 of its stack 0.
struct StudyHarness : AppHarness {
  // Series 0 has one stack of three frames; series 1 has a stack of four, frames 0 to 3, and a
  // reference stack of two. The open event is handled only when the loader is drained, so the
  // selection has to come after that, when the study document exists.
  StudyHarness() {
    open_path(*app, fs::path("/study"));
    send(source::StudyOpened{testing::study_index({{{3}}, {{4}, {2, true}}})});
    drain_loader(*app);
    select_dicom_instance(*app, {0, 1, 0}, 0, true);
  }
  StudyDocument& study() { return std::get<StudyDocument>(app->document); }
  // Call it only after a request was made: it needs a non-empty list, and std::get throws if the
  // last entry is another kind of request.
  const source::FrameRequest& last_frame_request() {
    return std::get<source::FrameRequest>(loader->views.back());
  }
};

TEST(StudyNavigation, StepsStayWithinTheStackAndAStepThatDoesNotMoveAsksForNothing) {
  struct Case {
    std::uint64_t from;
    std::int32_t delta;
    std::optional<std::uint64_t> requested;
  };
  // The target is held between 0 and 3, the last frame of the stack: 1 + 100 gives 3 and 2 - 100
  // gives 0. The smallest 32-bit delta from frame 0 must end at 0 as well, without overflowing on
  // the way, and so counts as no move.
  const Case cases[] = {
      {0, -1, std::nullopt}, {3, 1, std::nullopt},        {0, 1, 1}, {2, -1, 1}, {1, 100, 3},
      {2, -100, 0},          {0, INT32_MIN, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::pair(c.from, c.delta)));
    StudyHarness h;
    h.study().frame = c.from;
    // Playback is set running and loading is cleared, because a real step stops the first and
    // starts the second while a step that does not move leaves playback running.
    h.app->playback.playing = true;
    h.app->loading = false;
    // The harness has already made a request while it was built, so the count is compared with
    // this value and not with zero.
    const std::size_t before = h.loader->views.size();
    step_dicom_instance(*h.app, c.delta);
    if (!c.requested) {
      EXPECT_EQ(h.loader->views.size(), before);
      EXPECT_TRUE(h.app->playback.playing);
      continue;
    }
    ASSERT_EQ(h.loader->views.size(), before + 1);
    const auto& request = h.last_frame_request();
    EXPECT_EQ(request.frame, *c.requested);
    EXPECT_EQ(request.series, 1u);
    // A step asks for exactly the frame it names, so the loader is not told to look further on for
    // another one.
    EXPECT_FALSE(request.search_forward);
    EXPECT_EQ(h.study().frame, *c.requested);
    EXPECT_FALSE(h.app->playback.playing);
    EXPECT_TRUE(h.app->loading);
    EXPECT_EQ(h.app->stamp, h.loader->stamp);
  }
}

// The one frame-step rule of the keys, the central view's wheel and the status bar's slider.
TEST(StudyNavigation, SteppedFramesSaturateAtTheStacksEnds) {
  struct Case {
    std::uint64_t frame;
    std::int64_t delta;
    std::uint64_t count;
    std::uint64_t expected;
  };
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  for (const Case& c :
       {Case{3, 2, 10, 5}, Case{3, -5, 10, 0}, Case{8, 6, 10, 9}, Case{40, -1, 10, 8}, Case{40, 0, 10, 9},
        Case{5, lowest, 10, 0}, Case{5, highest, 10, 9}, Case{0, 1, 1, 0}, Case{7, 1, 0, 0}}) {
    EXPECT_EQ(stepped_frame(c.frame, c.delta, c.count), c.expected)
        << c.frame << " " << c.delta << " " << c.count;
  }
}

TEST(StudyNavigation, ChoosingAStackResetsTheWindowInversionAndFit) {
  StudyHarness h;
  StudyDocument& study = h.study();
  // The frame has to be shown first, so that the later checks can see it dropped and its GPU
  // picture released.
  h.send(source::StudyFrame{testing::gray_frame(4, 4), {0, 1, 0, 0}});
  drain_loader(*h.app);
  ASSERT_TRUE(study.frame_shown.has_value());
  study.invert = true;
  study.wheel_accumulator = 0.3f;
  h.app->view.fit = false;
  h.app->status = Error::plain("old");

  // A fresh selection of the other stack in the same series: everything tied to the old stack's
  // look goes back to its start, and the zoom goes back to fit.
  select_dicom_instance(*h.app, {0, 1, 1}, 0, true);
  EXPECT_EQ(study.window.function, render::kNoVoiFunction);
  EXPECT_FALSE(study.invert);
  EXPECT_EQ(study.wheel_accumulator, 0);
  EXPECT_TRUE(h.app->view.fit);
  EXPECT_FALSE(study.frame_shown.has_value());
  // The old frame's picture is released at the selection itself, without waiting for the new frame
  // to arrive.
  EXPECT_EQ(h.gpu->live_gray_frames, 0);
  EXPECT_EQ(study.selection, (StackAddress{0, 1, 1}));
  EXPECT_FALSE(h.last_frame_request().search_forward) << "a reference stack is not searched";
  EXPECT_FALSE(h.app->status.has_value());
  EXPECT_TRUE(h.app->loading);
}

TEST(StudyNavigation, ASelectionThatIsNotFreshMovesOnlyTheCurrentStacksFrame) {
  StudyHarness h;
  // Within the current stack the frame number moves at once, together with the request.
  select_dicom_instance(*h.app, {0, 1, 0}, 2, false);
  EXPECT_EQ(h.study().frame, 2u);
  EXPECT_EQ(h.last_frame_request().frame, 2u);

  // For another stack only the request goes out. The selection and frame number keep describing
  // the stack on screen until the answer arrives, so here they stay at series 1 and frame 2.
  select_dicom_instance(*h.app, {0, 0, 0}, 1, false);
  EXPECT_EQ(h.study().selection, (StackAddress{0, 1, 0})) << "the answering frame moves the selection";
  EXPECT_EQ(h.study().frame, 2u);
  EXPECT_EQ(h.last_frame_request().series, 0u);

  const std::size_t before = h.loader->views.size();
  // There is no series 2, and frame 4 is one past the end of a stack of four.
  select_dicom_instance(*h.app, {0, 2, 0}, 0, true);
  select_dicom_instance(*h.app, {0, 1, 0}, 4, true);
  EXPECT_EQ(h.loader->views.size(), before) << "addresses outside the index ask for nothing";
}

// A study of one axial series of three slices and a second series, over a renderer factory of the caller's;
// job threads never start, so a pane's build only reads "Worker stopped".
struct WorkstationHarness : AppHarness {
  // The factory and the job hooks are replaced before the study is opened, and well before a test
  // switches to a mode that uses them.
  explicit WorkstationHarness(VolumeRendererFactory renderers) {
    app->volume_renderer = std::move(renderers);
    // The work handed over is dropped without being run, so no test depends on the timing of
    // another thread.
    app->jobs.start_thread = [](std::move_only_function<void()>) {};
    app->jobs.frame_source = [] { return std::unique_ptr<workstation::FrameSource>(); };
    open_path(*app, fs::path("/study"));
    send(source::StudyOpened{corvane::testing::made_index(
        {{corvane::testing::even_stack(3)}, {corvane::testing::even_stack(2)}})});
    drain_loader(*app);
  }
};

// The factory keeps a reference to the counter, so the counter has to outlive the application; the
// tests declare it before the harness for that reason.
VolumeRendererFactory fake_renderers(int& made) {
  return [&made]() -> Result<std::shared_ptr<workstation::VolumeUploader>> {
    ++made;
    return std::make_shared<corvane::testing::FakeUploader>();
  };
}

TEST(StudyNavigation, WorkstationModesOpenOneWorkstationAndSwitchItsModes) {
  int made = 0;
  WorkstationHarness h(fake_renderers(made));
  // Playback is set running so that the switch can be seen to stop it.
  h.app->playback.playing = true;
  switch_study_view(*h.app, kStudyViewMpr);
  ASSERT_TRUE(h.app->workstation.has_value());
  EXPECT_TRUE(h.app->workstation_shown);
  EXPECT_FALSE(h.app->playback.playing);
  EXPECT_EQ(h.app->workstation->mode, workstation::WorkstationMode::Mpr);
  const auto* built = &*h.app->workstation;

  // Moving from one workstation mode to another changes only the mode of the existing workstation.
  switch_study_view(*h.app, kStudyViewCompare);
  EXPECT_EQ(h.app->workstation->mode, workstation::WorkstationMode::Compare);
  // Going back to the original view hides the workstation and keeps it, so the next mode finds it
  // again and makes no second renderer.
  switch_study_view(*h.app, kStudyViewOriginal);
  EXPECT_FALSE(h.app->workstation_shown);
  switch_study_view(*h.app, kStudyViewVolume);
  EXPECT_TRUE(h.app->workstation_shown);
  EXPECT_EQ(h.app->workstation->mode, workstation::WorkstationMode::ThreeD);
  EXPECT_EQ(&*h.app->workstation, built);
  EXPECT_EQ(made, 1) << "the same study keeps its workstation and renderer";
}

TEST(StudyNavigation, WorkstationModesStayClosedWithoutARendererOrAStackToReconstruct) {
  {
    // An empty factory means that no renderer is available, and the mode switch then leaves no
    // workstation behind.
    WorkstationHarness h(nullptr);
    switch_study_view(*h.app, kStudyViewMpr);
    EXPECT_FALSE(h.app->workstation_shown);
    EXPECT_FALSE(h.app->workstation.has_value());
  }
  {
    // A factory that fails also keeps the workstation hidden, and its error text becomes the
    // application's status.
    WorkstationHarness h([]() -> Result<std::shared_ptr<workstation::VolumeUploader>> {
      return fail(LocalizedText::verbatim("no reslicing pipeline"));
    });
    switch_study_view(*h.app, kStudyViewMpr);
    EXPECT_FALSE(h.app->workstation_shown);
    ASSERT_TRUE(h.app->status.has_value());
    EXPECT_EQ(h.app->status->long_form(), "no reslicing pipeline");
  }
  {
    // frames without geometry: nothing to reconstruct, and a single image has nothing to compare with
    int made = 0;
    StudyHarness h;
    h.app->volume_renderer = fake_renderers(made);
    switch_study_view(*h.app, kStudyViewMpr);
    switch_study_view(*h.app, kStudyViewVolume);
    EXPECT_FALSE(h.app->workstation_shown);
    // The stack is judged before a renderer is made, so the factory is never called for a study
    // that cannot use it.
    EXPECT_EQ(made, 0);
  }
}

TEST(StudyNavigation, BackFromTheWorkstationShowsTheSliceOfTheMainPanesCursor) {
  struct Case {
    const char* name;
    StackAddress pane_stack;
    float cursor_z;
    std::optional<std::uint64_t> shown;
    std::optional<std::uint64_t> requested;
    bool fresh;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cursor's z is rounded to the nearest slice and held to the volume: 2.4 gives 2, 2.6 gives
  // 3, and 40 gives 3, the last of four. A z that is not a number gives slice 0. With another
  // series the request is made although the shown number is the same, since that number belongs to
  // the old stack.
  const Case cases[] = {
      {"the frame already shown", {0, 1, 0}, 2.4f, 2, std::nullopt, false},
      {"another frame of the same stack", {0, 1, 0}, 2.6f, 2, 3, false},
      {"beyond the last slice", {0, 1, 0}, 40, std::nullopt, 3, false},
      {"a cursor that maps to no number", {0, 1, 0}, nan, 1, 0, false},
      {"another series", {0, 0, 0}, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudyHarness h;
    // The comparison is with the frame on screen, not with the study's frame number, which the
    // harness left at 0; the first case asks for nothing because 2 is the one shown.
    h.study().frame_shown = c.shown;
    auto volume = std::make_shared<workstation::DicomVolume>();
    volume->geometry.slices = 4;
    // These three rows are the identity, so the cursor's z in patient space is directly the slice
    // number.
    volume->geometry.patient_to_voxel = {workstation::Vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The reference stays good after the switch below only because going back hides the
    // workstation and does not destroy it.
    workstation::Workstation& station = h.app->workstation.emplace();
    station.main.stack = c.pane_stack;
    station.main.cursor = {0, 0, c.cursor_z};
    station.main.volume = workstation::PaneVolume{volume, nullptr};
    h.app->workstation_shown = true;
    h.app->playback.playing = true;
    const std::size_t before = h.loader->views.size();

    switch_study_view(*h.app, kStudyViewOriginal);
    EXPECT_FALSE(h.app->workstation_shown);
    EXPECT_TRUE(h.app->workstation.has_value()) << "hidden, not released";
    EXPECT_FALSE(h.app->playback.playing);
    // The workstation notes the main pane's stack even when no new frame has to be asked for.
    EXPECT_EQ(station.last_stack, c.pane_stack);
    if (!c.requested) {
      EXPECT_EQ(h.loader->views.size(), before);
      continue;
    }
    ASSERT_EQ(h.loader->views.size(), before + 1);
    EXPECT_EQ(h.last_frame_request().frame, *c.requested);
    EXPECT_EQ(h.last_frame_request().series, c.pane_stack.series);
    // Only a change to another stack is a fresh selection, which lets the loader search forward;
    // within the same stack the exact slice is wanted.
    EXPECT_EQ(h.last_frame_request().search_forward, c.fresh);
  }
}

TEST(SlideNavigation, ChoosingAnAssociatedImageAsksForItAndBackForTheSlide) {
  AppHarness h;
  ViewerApp& app = *h.app;
  open_path(app, fs::path("/slide.svs"));
  h.send(source::SlideOpened{source::SlideInfo{}});
  // The events are handled in the order sent, so the slide document exists by the time the
  // overview reaches it.
  h.send(source::SlideOverview{testing::picture(4, 4)});
  drain_loader(app);
  auto& slide = std::get<SlideDocument>(app.document);
  // A region and a tile request of the slide, set so that the change of picture can be seen to
  // clear them; neither applies to the associated image.
  slide.visible_region = raster::ImageRect{0, 0, 10, 10};
  slide.last_tile_request = {{0, 0, 0}};
  app.view.fit = false;

  // No name stands for the slide itself, and choosing what is already shown makes no request.
  choose_associated_image(app, std::nullopt);
  EXPECT_TRUE(h.loader->views.empty()) << "the slide is already shown";

  choose_associated_image(app, "label");
  ASSERT_EQ(h.loader->views.size(), 1u);
  EXPECT_EQ(std::get<source::AssociatedRequest>(h.loader->views[0]).name, "label");
  EXPECT_TRUE(app.loading);
  EXPECT_EQ(slide.associated_name, "label");
  EXPECT_FALSE(slide.visible_region.has_value());
  EXPECT_TRUE(slide.last_tile_request.empty());
  EXPECT_TRUE(app.view.fit);

  // While it loads, choosing it again asks again.
  choose_associated_image(app, "label");
  EXPECT_EQ(h.loader->views.size(), 2u);

  // The loader is still told about the way back, but the application does not wait for an answer:
  // loading ends at once, and the stamp is that of the new request.
  choose_associated_image(app, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<source::MainRequest>(h.loader->views.back()));
  EXPECT_FALSE(app.loading);
  EXPECT_EQ(app.stamp, h.loader->stamp);
}

}  // namespace
}  // namespace corvane::app
