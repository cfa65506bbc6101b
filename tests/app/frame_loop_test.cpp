// The frame's steps before the panels: status text and toast, the shortcuts read from recorded key events,
// the wheel summary, and a dropped file.
#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "app/loader_events.h"
#include "app/open_road.h"
#include "app/shortcuts.h"
#include "app/status.h"
#include "app_fakes.h"

namespace corvane::app {
namespace {

using std::chrono::seconds;
using testing::AppHarness;
using ui::FrameInput;
using ui::Key;
using ui::Modifiers;
using ui::WheelEvent;
using ui::WheelUnit;

const Modifiers kNone{};
// Both flags are set because the input reports `command` as a field of its own beside `ctrl`; the
// wheel test below checks `command` alone.
const Modifiers kCtrl{.ctrl = true, .command = true};
const Modifiers kAlt{.alt = true};
const Modifiers kShift{.shift = true};

struct Press {
  Key key;
  Modifiers modifiers;
};

// Builds one frame's input. Each press keeps the modifiers it was made with, while `held` is the
// frame's own modifier state, so a case can make the two disagree. The presses keep the order in
// which they are given.
FrameInput keys(std::vector<Press> presses, Modifiers held = {}) {
  FrameInput input;
  for (const Press& press : presses) {
    input.key_presses.push_back(ui::KeyPress{press.key, press.modifiers, false});
  }
  input.modifiers = held;
  return input;
}

TEST(StatusToast, TheSameStatusTextTwiceRaisesOneToast) {
  AppHarness h;
  ViewerApp& app = *h.app;
  const Clock::time_point t0{};
  refresh_status(app, t0);
  EXPECT_FALSE(app.toast.has_value());

  // The error holds both texts and `app.english` picks one at each refresh. That is why the same
  // status counts as new text further down, once the language is switched.
  app.status = localized_error("无法读取", "Couldn’t read");
  refresh_status(app, t0 + seconds(1));
  ASSERT_TRUE(app.toast.has_value());
  EXPECT_EQ(app.toast->text, "无法读取");
  EXPECT_EQ(app.toast->shown, t0 + seconds(1));

  // The central view drops a faded toast; the unchanged status does not raise it again.
  app.toast.reset();
  // The toast was removed but the status text is still the one from the last refresh, so nothing
  // is raised. If refreshing looked only for a missing toast, a faded one would come back on the
  // next frame.
  refresh_status(app, t0 + seconds(2));
  EXPECT_FALSE(app.toast.has_value());

  // The same message in the other language is another text.
  app.english = true;
  refresh_status(app, t0 + seconds(3));
  ASSERT_TRUE(app.toast.has_value());
  EXPECT_EQ(app.toast->text, "Couldn’t read");

  // Clearing the status also takes down the toast raised a second earlier and empties the
  // remembered text.
  app.status.reset();
  refresh_status(app, t0 + seconds(4));
  EXPECT_FALSE(app.toast.has_value());
  EXPECT_EQ(app.last_status_text, "");
}

TEST(StatusToast, NoToastWhileAReferenceStackIsSelected) {
  AppHarness h;
  ViewerApp& app = *h.app;
  open_path(app, std::filesystem::path("/study"));
  // The nesting is series, then stacks, then a stack's shape: here one series with a single
  // one-frame stack, flagged as reference images.
  h.send(source::StudyOpened{testing::study_index({{{1, true}}})});
  drain_loader(app);
  h.send(source::StudyFrameFailed{Error::plain("no decoder"), {0, 0, 0, 0}});
  drain_loader(app);
  refresh_status(app, Clock::time_point{});
  EXPECT_FALSE(app.toast.has_value());
  // The text is remembered although no toast was raised, and `status_text` still returns it, so
  // only the toast is held back.
  EXPECT_EQ(app.last_status_text, "no decoder");
  EXPECT_EQ(status_text(app), "no decoder");
}

TEST(Shortcuts, KeysAreGatedByTheirModifiers) {
  struct Case {
    const char* name;
    FrameInput input;
    AppShortcuts app;
    ViewShortcuts view;
  };
  // Key combinations are judged by each press's own modifiers: in the last case G still toggles
  // the grid though Ctrl is held for the frame. The `shift` result is the exception and follows
  // the frame's held modifiers, so "Shift+I", whose held state is empty, expects it unset.
  const Case cases[] = {
      {"Ctrl+O", keys({{Key::O, kCtrl}}, kCtrl), {.open = true}, {}},
      {"Ctrl+Shift+O",
       keys({{Key::O, {.ctrl = true, .shift = true, .command = true}}}, {.shift = true}),
       {.open = true, .shift = true},
       {}},
      {"O alone", keys({{Key::O, kNone}}), {}, {}},
      {"I", keys({{Key::I, kNone}}), {.info = true}, {}},
      {"Shift+I", keys({{Key::I, kShift}}), {.info = true}, {}},
      {"Ctrl+I and Alt+1", keys({{Key::I, kCtrl}, {Key::Num1, kAlt}}), {}, {}},
      {"digits", keys({{Key::Num2, kNone}, {Key::Num4, kNone}}), {.key_2 = true, .key_4 = true}, {}},
      {"Alt+Escape", keys({{Key::Escape, kAlt}}), {.escape = true}, {}},
      {"F and G", keys({{Key::F, kNone}, {Key::G, kNone}}), {}, {.fit = true, .grid = true}},
      {"Ctrl+F", keys({{Key::F, kCtrl}}), {}, {}},
      {"Ctrl+PageDown and Alt+ArrowUp",
       keys({{Key::PageDown, kCtrl}, {Key::ArrowUp, kAlt}}),
       {},
       {.next = true, .previous = true}},
      {"ArrowDown", keys({{Key::ArrowDown, kNone}}), {}, {.next = true}},
      {"Plus, Equals, Minus",
       keys({{Key::Plus, kShift}, {Key::Minus, kNone}}),
       {},
       {.zoom_in = true, .zoom_out = true}},
      {"Equals", keys({{Key::Equals, kNone}}), {}, {.zoom_in = true}},
      {"Alt+Minus", keys({{Key::Minus, kAlt}}), {}, {}},
      {"a press without Ctrl while Ctrl is held at the end",
       keys({{Key::G, kNone}}, kCtrl),
       {},
       {.grid = true}},
  };
  // Both readers get the same input and are compared whole, so a key that leaks into the other
  // group, or sets one flag too many, fails its case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_app_shortcuts(c.input), c.app);
    EXPECT_EQ(read_view_shortcuts(c.input), c.view);
  }
}

TEST(Shortcuts, PlusAndMinusInOneFrameZoomOut) {
  AppHarness h;
  // Minus comes first in the list and still wins, so the result does not depend on the order of
  // the presses.
  apply_shortcuts(*h.app, keys({{Key::Minus, kNone}, {Key::Plus, kNone}}), true);
  EXPECT_EQ(h.app->pending_view_command, ViewCommand::ZoomOut);
  // Nothing has consumed the pending zoom out; the new command replaces it rather than queueing
  // behind it.
  apply_shortcuts(*h.app, keys({{Key::Equals, kNone}}), true);
  EXPECT_EQ(h.app->pending_view_command, ViewCommand::ZoomIn);
}

TEST(Shortcuts, KeysTypedIntoATextFieldDoNothing) {
  AppHarness h;
  open_path(*h.app, std::filesystem::path("/slide.svs"));
  // Cleared beforehand so that an F getting through would show, since fitting sets the flag to
  // true.
  h.app->view.fit = false;
  FrameInput input = keys({{Key::O, kCtrl}, {Key::F, kNone}, {Key::Minus, kNone}});
  // The last argument tells whether shortcuts may act on this frame's keys; with false, even
  // Ctrl+O opens no dialog.
  apply_shortcuts(*h.app, input, false);
  EXPECT_TRUE(h.dialog->requests.empty());
  EXPECT_FALSE(h.app->view.fit);
  EXPECT_EQ(h.app->pending_view_command, ViewCommand::None);
}

TEST(Shortcuts, EachShortcutActsOnTheApplication) {
  AppHarness h;
  ViewerApp& app = *h.app;

  // Info does nothing without a document; Ctrl+Shift+O asks for a folder.
  apply_shortcuts(
      app, keys({{Key::I, kNone}, {Key::O, kCtrl}}, {.ctrl = true, .shift = true, .command = true}), true);
  EXPECT_TRUE(app.info_panel);
  ASSERT_EQ(h.dialog->requests.size(), 1u);
  // The O press itself carries no Shift. The folder choice comes from the Shift in the frame's
  // held modifiers.
  EXPECT_TRUE(h.dialog->requests[0].folder);

  // The grid flips for a slide showing the slide itself, not for one of its associated images.
  open_path(app, std::filesystem::path("/slide.svs"));
  h.send(source::SlideOpened{source::SlideInfo{}});
  drain_loader(app);
  apply_shortcuts(app, keys({{Key::G, kNone}, {Key::I, kNone}}), true);
  EXPECT_TRUE(app.grid_shown);
  EXPECT_FALSE(app.info_panel);
  // Set by hand in place of loading an associated image. The grid was switched on just before, so
  // G being ignored leaves it true.
  std::get<SlideDocument>(app.document).associated_name = "label";
  apply_shortcuts(app, keys({{Key::G, kNone}}), true);
  EXPECT_TRUE(app.grid_shown);

  // Frame keys step a study; both in one frame step there and back.
  open_path(app, std::filesystem::path("/study"));
  h.send(source::StudyOpened{testing::study_index({{{5}}})});
  drain_loader(app);
  // Counted after the study has opened, because opening it sends a frame request of its own.
  const std::size_t requests = h.loader->views.size();
  apply_shortcuts(app, keys({{Key::PageDown, kNone}}), true);
  EXPECT_EQ(std::get<StudyDocument>(app.document).frame, 1u);
  apply_shortcuts(app, keys({{Key::ArrowDown, kNone}, {Key::ArrowUp, kNone}}), true);
  EXPECT_EQ(std::get<StudyDocument>(app.document).frame, 1u);
  // PageDown sends one request and goes from frame 0 to 1. Down and up in one frame then go 1, 2,
  // 1 and send two more, as the steps are not cancelled against each other first.
  EXPECT_EQ(h.loader->views.size(), requests + 3);

  // Escape leaves the workstation while it is shown; the 2D view keys then act in the same frame.
  app.workstation_shown = true;
  app.view.fit = false;
  // Escape has to be handled before the view keys. In the other order F would still belong to the
  // workstation and the view would stay unfitted.
  apply_shortcuts(app, keys({{Key::Escape, kNone}, {Key::F, kNone}}), true);
  EXPECT_FALSE(app.workstation_shown);
  EXPECT_TRUE(app.view.fit);
}

TEST(Shortcuts, TheWorkstationTakesTheKeysWhileItIsShown) {
  AppHarness h;
  ViewerApp& app = *h.app;
  app.workstation.emplace();
  app.workstation_shown = true;
  app.view.fit = false;
  // D selects the length tool there, while F and Minus must not reach the 2D view hidden behind
  // it.
  apply_shortcuts(app, keys({{Key::D, kNone}, {Key::F, kNone}, {Key::Minus, kNone}}), true);
  EXPECT_EQ(app.workstation->tool, workstation::MeasureTool::Length);
  EXPECT_FALSE(app.view.fit);
  EXPECT_EQ(app.pending_view_command, ViewCommand::None);
}

TEST(WheelInputTest, EventsAreSummedInPointsAndMouseWheelsRecognised) {
  struct Case {
    const char* name;
    std::vector<WheelEvent> events;
    float delta;
    bool mouse_wheel;
  };
  // A line or a page counts as 35 points, so two notches give 2 x 35 = 70 and a page down gives
  // -35. Point events are added as they are: 2.5 - 1 = 1.5. A single point event of 8 is already
  // taken for a mouse wheel, one of 2.5 is not.
  const Case cases[] = {
      {"no events", {}, 0, false},
      {"two notches", {{WheelUnit::Line, {0, 1}, {}}, {WheelUnit::Line, {0, 1}, {}}}, 70, true},
      {"a page", {{WheelUnit::Page, {0, -1}, {}}}, -35, true},
      {"fine touchpad", {{WheelUnit::Point, {0, 2.5f}, {}}, {WheelUnit::Point, {0, -1}, {}}}, 1.5f, false},
      {"a fast point event", {{WheelUnit::Point, {0, -8}, {}}}, -8, true},
      {"horizontal with Shift", {{WheelUnit::Line, {2, 0}, kShift}}, 70, true},
      {"horizontal without Shift", {{WheelUnit::Point, {3, 0}, {}}}, 0, false},
      {"vertical wins over horizontal with Shift", {{WheelUnit::Point, {5, 1}, kShift}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameInput input;
    input.wheel_events = c.events;
    // The frame's modifiers differ from those of the events on purpose. Shift, which turns
    // horizontal scrolling into vertical, is read from each event, while the result carries the
    // frame's modifiers.
    input.modifiers = kCtrl;
    const WheelInput wheel = read_wheel_input(input, 1.25f);
    EXPECT_FLOAT_EQ(wheel.delta, c.delta);
    EXPECT_EQ(wheel.mouse_wheel, c.mouse_wheel);
    EXPECT_EQ(wheel.zoom, 1.25f);
    EXPECT_TRUE(wheel.modifiers.command);
  }
}

TEST(FrameLoop, EventsAreAppliedBeforeTheStatusAndADroppedFileIsOpened) {
  AppHarness h;
  ViewerApp& app = *h.app;
  open_path(app, std::filesystem::path("/missing.svs"));
  h.send(source::RequestFailed{Error::plain("no such file")});
  const Clock::time_point now{seconds(5)};
  // The failure is still queued when the frame begins. Its toast appears in this same frame only
  // if the loader is drained before the status is refreshed.
  begin_frame(app, FrameInput{}, true, now);
  ASSERT_TRUE(app.toast.has_value());
  EXPECT_EQ(app.toast->text, "no such file");

  FrameInput dropped;
  // The first entry has no path and must be skipped; of the remaining two, the first is opened.
  // Opening it also clears the failure left from the previous frame.
  dropped.dropped_files = {{}, "/dropped.png", "/second.png"};
  begin_frame(app, dropped, true, now);
  EXPECT_EQ(h.loader->opens.back(), std::filesystem::path("/dropped.png"));
  EXPECT_FALSE(app.status.has_value());
}

}  // namespace
}  // namespace corvane::app
