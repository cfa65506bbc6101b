// The real window under the tests' own X server: what reaches the application's per-frame input (keys as
// they type, wheel notches, the pointer, clicks through the toolkit, a drag of files with its drop), repaints
// asked from another thread and through the toolkit context, and closing the window.
#include "app/shell.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "source/repaint.h"
#include "support/run_program.h"
#include "support/x_server.h"
#include "support/xdnd_source.h"

namespace corvane::app {
namespace {

using platform::gui::WindowOptions;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the test application saw, shared with the thread that drives the window from outside.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  int frames = 0;
  Clock::time_point last_frame;
  ui::FrameInput input;               // every frame's events appended
  std::vector<ImWchar> toolkit_text;  // the characters the toolkit itself received
  std::vector<bool> hovering;         // per frame
  bool toolkit_clicked = false;       // the toolkit saw a click of the primary button
  // From the shell's context; the test keeps nothing else of it, since all of it ends with the window.
  std::shared_ptr<source::RepaintHandle> repaint;
  ui::Context* ui = nullptr;
  bool ask_delayed = false;  // the next frame asks the toolkit context for a frame 400 ms later
  Clock::time_point delayed_asked;

  int frame_count() {
    std::lock_guard lock(mutex);
    return frames;
  }
  // Waits at most `limit` for `condition` over the state, under the lock.
  template <typename Condition>
  bool wait_for(Condition condition, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return condition(*this); });
  }
};

class RecordingApp final : public ShellFrame {
 public:
  explicit RecordingApp(Seen& seen) : seen_(seen) {}
  void update(const ui::FrameInput& input) override {
    std::lock_guard lock(seen_.mutex);
    ++seen_.frames;
    seen_.last_frame = Clock::now();
    auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(seen_.input.key_presses, input.key_presses);
    append(seen_.input.wheel_events, input.wheel_events);
    append(seen_.input.dropped_files, input.dropped_files);
    seen_.input.pointer = input.pointer;
    append(seen_.toolkit_text, ImGui::GetIO().InputQueueCharacters);
    seen_.toolkit_clicked = seen_.toolkit_clicked || ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    seen_.hovering.push_back(!input.hovered_files.empty());
    if (seen_.ask_delayed) {
      seen_.ask_delayed = false;
      seen_.delayed_asked = Clock::now();
      seen_.ui->request_repaint(0.4);
    }
    seen_.changed.notify_all();
  }

 private:
  Seen& seen_;
};

WindowOptions test_window() {
  WindowOptions options;
  options.title = "Shell test window";
  options.width = 640;
  options.height = 480;
  options.min_width = 320;
  options.min_height = 240;
  options.accept_drops = true;
  return options;
}

// Runs the shell on this thread while `drive` acts on the window from another; the window is closed when
// `drive` returns, whatever it found.
Result<void> run_driven(Seen& seen, const std::function<void(unsigned long window)>& drive) {
  std::thread driver([&] {
    const bool first_frame = seen.wait_for([](Seen& s) { return s.frames > 0; }, 20s);
    const unsigned long window = first_frame ? testing::find_window(test_window().title, 10s) : 0;
    if (window != 0) {
      drive(window);
      testing::request_close(window);
    }
  });
  auto result = run_shell(test_window(), [&](const ShellContext& context) {
    seen.repaint = context.repaint;
    seen.ui = &context.ui;
    return Result<std::unique_ptr<ShellFrame>>(std::make_unique<RecordingApp>(seen));
  });
  driver.join();
  return result;
}

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = testing::run_program(argv);
  ASSERT_EQ(run.status, 0) << run.err;
}

std::ptrdiff_t presses(const ui::FrameInput& input, ui::Key key, ui::Modifiers modifiers) {
  return std::ranges::count_if(input.key_presses, [&](const auto& press) {
    return press.key == key && press.modifiers == modifiers && !press.repeat;
  });
}

bool same_wheel(const ui::WheelEvent& event, float y) {
  return event.unit == ui::WheelUnit::Line && event.delta.x == 0 && event.delta.y == y &&
         event.modifiers == ui::Modifiers{};
}

TEST(NativeShell, RecordsKeysByWhatTheyTypeWheelNotchesAndClicks) {
  CORVANE_START_X_SERVER(server);
  Seen seen;
  const ui::Modifiers none;
  const ui::Modifiers shift{.shift = true};
  const ui::Modifiers ctrl{.ctrl = true, .command = true};
  bool all_seen = false;
  auto result = run_driven(seen, [&](unsigned long window) {
    const std::string id = std::to_string(window);
    // keys go to the window under the pointer: the test server runs without a window manager
    xdotool({"mousemove", "--window", id, "200", "150"});
    xdotool({"key", "shift+equal", "minus", "Page_Down", "ctrl+o"});
    xdotool({"click", "5"});
    xdotool({"click", "4"});
    xdotool({"click", "1"});
    all_seen = seen.wait_for(
        [&](Seen& s) {
          return presses(s.input, ui::Key::Plus, shift) == 1 && presses(s.input, ui::Key::Minus, none) == 1 &&
                 presses(s.input, ui::Key::PageDown, none) == 1 && presses(s.input, ui::Key::O, ctrl) == 1 &&
                 s.input.wheel_events.size() == 2 && s.toolkit_clicked;
        },
        10s);
  });
  ASSERT_TRUE(result) << result.error().debug_form();
  ASSERT_TRUE(all_seen);
  // the equals key typed "+" with Shift: it is Plus, not Equals
  EXPECT_EQ(presses(seen.input, ui::Key::Equals, shift), 0);
  EXPECT_EQ(seen.input.key_presses.size(), 4u);
  EXPECT_TRUE(same_wheel(seen.input.wheel_events[0], -1));
  EXPECT_TRUE(same_wheel(seen.input.wheel_events[1], 1));
  ASSERT_TRUE(seen.input.pointer);
  EXPECT_EQ(seen.input.pointer->x, 200);
  EXPECT_EQ(seen.input.pointer->y, 150);
  // the toolkit's own callbacks still run behind the recorder's (Ctrl+O types nothing)
  EXPECT_EQ(seen.toolkit_text, (std::vector<ImWchar>{u'+', u'-'}));
}

TEST(NativeShell, RepaintFromAnotherThreadWakesTheIdleLoop) {
  CORVANE_START_X_SERVER(server);
  Seen seen;
  bool idle = false;
  bool woken = false;
  bool delayed_woken = false;
  Clock::time_point delayed_asked;
  Clock::time_point delayed_frame;
  auto result = run_driven(seen, [&](unsigned long) {
    // idle: no frame for 300 ms once the start-up frames are done
    const auto quiet = [&] {
      const int before = seen.frame_count();
      return !seen.wait_for([&](Seen& s) { return s.frames != before; }, 300ms);
    };
    idle = testing::wait_until(quiet, 10s);
    int before = seen.frame_count();
    seen.repaint->request();
    woken = seen.wait_for([&](Seen& s) { return s.frames > before; }, 5s);

    idle = idle && testing::wait_until(quiet, 10s);
    before = seen.frame_count();
    {
      std::lock_guard lock(seen.mutex);
      seen.ask_delayed = true;
    }
    seen.repaint->request();
    delayed_woken = seen.wait_for([&](Seen& s) { return s.frames > before + 1; }, 5s);
    std::lock_guard lock(seen.mutex);
    delayed_asked = seen.delayed_asked;
    delayed_frame = seen.last_frame;
  });
  ASSERT_TRUE(result) << result.error().debug_form();
  EXPECT_TRUE(idle);
  EXPECT_TRUE(woken);
  EXPECT_TRUE(delayed_woken);
  EXPECT_GE(delayed_frame - delayed_asked, 400ms);
}

TEST(NativeShell, FilesHoverDuringADragAndArriveOnDrop) {
  CORVANE_START_X_SERVER(server);
  Seen seen;
  bool hovered = false;
  bool served = false;
  bool dropped = false;
  auto result = run_driven(seen, [&](unsigned long window) {
    testing::DragSource source;
    source.enter(window);
    source.position(window);
    hovered = seen.wait_for([](Seen& s) { return !s.hovering.empty() && s.hovering.back(); }, 5s);
    served = source.drop(window, "file:///tmp/dropped%20slide.kfb\r\n", 5s);
    dropped = seen.wait_for([](Seen& s) { return !s.input.dropped_files.empty() && !s.hovering.back(); }, 5s);
  });
  ASSERT_TRUE(result) << result.error().debug_form();
  EXPECT_TRUE(hovered);
  EXPECT_TRUE(served);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(seen.input.dropped_files, std::vector<std::filesystem::path>{"/tmp/dropped slide.kfb"});
}

TEST(NativeShell, WithoutAWindowSystemFailsWithItsText) {
  const char* saved = std::getenv("DISPLAY");
  const std::optional<std::string> display = saved ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("DISPLAY");
  bool created = false;
  auto result = run_shell(test_window(), [&](const ShellContext&) {
    created = true;
    return Result<std::unique_ptr<ShellFrame>>(nullptr);
  });
  if (display) {
    setenv("DISPLAY", display->c_str(), 1);
  }
  ASSERT_FALSE(result);
  EXPECT_FALSE(created);
  EXPECT_EQ(result.error().message(),
            LocalizedText::localized("无法连接到窗口系统", "Couldn't connect to the window system"));
  EXPECT_EQ(result.error().chain().size(), 2u);
}

}  // namespace
}  // namespace corvane::app

namespace corvane::app {
namespace {

// Whether a frame follows, frame by frame: input, unsettled frames, follow-ups drawing something new, and
// the bound on follow-ups in a row.
TEST(FrameSettling, FramesFollowUntilTheToolkitSettlesAndNothingChanges) {
  struct Step {
    FrameSettling::Drawn frame;
    bool follows;
  };
  const std::vector<std::vector<Step>> cases = {
      {{{true, false, false, 1}, true}, {{false, true, false, 1}, false}},
      {{{true, false, false, 1}, true},
       {{false, true, true, 2}, true},
       {{false, true, false, 3}, true},
       {{false, true, false, 3}, false}},
      {{{false, false, false, 5}, false}, {{false, false, true, 5}, true}, {{false, true, false, 5}, false}},
      // a repaint's frame that draws something new asks for nothing more
      {{{false, false, false, 1}, false}, {{false, false, false, 2}, false}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    FrameSettling settling;
    for (std::size_t i = 0; i < cases[c].size(); ++i) {
      EXPECT_EQ(settling.after_frame(cases[c][i].frame), cases[c][i].follows) << c << ", frame " << i;
    }
  }

  FrameSettling settling;
  EXPECT_TRUE(settling.after_frame({true, false, false, 0}));
  int follow_ups = 0;
  while (settling.after_frame({false, true, true, static_cast<std::uint64_t>(follow_ups + 1)}) &&
         follow_ups < 100) {
    ++follow_ups;
  }
  EXPECT_EQ(follow_ups, FrameSettling::kMaxFollowUps - 1) << "a frame that never settles stops the chain";
  EXPECT_TRUE(settling.after_frame({true, false, false, 0})) << "input starts it again";
}

}  // namespace
}  // namespace corvane::app
