// The central view of the real program under the tests' own X server: a stack's frames stepped with Page
// Down, and a file that cannot be opened shown as failed rather than as the start page. Screenshots of each
// state are kept in the build's screenshot folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/testdata.h"
#include "support/window_shots.h"
#include "support/x_server.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::capture;
using testing::Home;
using testing::pixel;
using testing::screenshot_file;
using testing::xdotool;

// The inside of the central panel, clear of the bars above and below and of the side panel on the right.
struct Region {
  std::uint32_t left = 40;
  std::uint32_t top = 90;
  std::uint32_t right = 1260 - 288 - 40;
  std::uint32_t bottom = 820 - 70;
};

// Pixels of the central panel that differ between two screenshots.
std::uint64_t differing_pixels(const RgbaBuffer& a, const RgbaBuffer& b, Region region = {}) {
  std::uint64_t count = 0;
  for (std::uint32_t y = region.top; y < region.bottom; ++y) {
    for (std::uint32_t x = region.left; x < region.right; ++x) {
      count += pixel(a, x, y) != pixel(b, x, y) ? 1 : 0;
    }
  }
  return count;
}

// The viewer showing `path` from its command line, with the pointer over the central panel so that keys
// and the wheel reach it (there is no window manager to give it the focus).
struct Viewer {
  Home home;
  testing::RunningProgram program;
  unsigned long window = 0;
  explicit Viewer(const std::optional<std::filesystem::path>& path)
      : program(path ? std::vector<std::string>{CORVANE_VIEWER_EXE, path->string()}
                     : std::vector<std::string>{CORVANE_VIEWER_EXE},
                home.environment()) {
    window = testing::find_window("Corvane Viewer", 30s);
    if (window != 0) {
      xdotool({"mousemove", "--window", std::to_string(window), "486", "420"});
    }
  }
  // The screen once the central panel has settled: two captures in a row the same, and `ready` holding.
  std::optional<RgbaBuffer> settled(const std::string& name,
                                    const std::function<bool(const RgbaBuffer&)>& ready) {
    std::optional<RgbaBuffer> previous;
    std::optional<RgbaBuffer> shown;
    const bool held = testing::wait_until(
        [&] {
          previous = std::move(shown);
          shown = capture(window, screenshot_file(name));
          return shown && previous && ready(*shown) && differing_pixels(*shown, *previous) == 0;
        },
        30s);
    return held ? std::move(shown) : std::nullopt;
  }
  void close() {
    testing::request_close(window);
    EXPECT_EQ(program.wait(30s), 0) << program.err();
  }
};

// The window has painted (its top bar is there) and some image is drawn at the middle of the central panel.
bool shows_image(const RgbaBuffer& shot) {
  return pixel(shot, 400, 22) == testing::Pixel{0x22, 0x22, 0x22, 0xFF} &&
         pixel(shot, 486, 420) != testing::Pixel{0x16, 0x16, 0x16, 0xFF};
}

TEST(CentralViewWindow, PageDownStepsToTheStacksNextFrame) {
  CORVANE_START_X_SERVER(server);
  Viewer viewer(testing::testdata("dicom/pydicom-data/emri_small.dcm"));
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  const auto first = viewer.settled("central-stack-first-frame", shows_image);
  ASSERT_TRUE(first) << viewer.program.err();

  xdotool({"key", "Next"});
  const auto second = viewer.settled("central-stack-next-frame", [&](const RgbaBuffer& shot) {
    return differing_pixels(shot, *first) > 1000;
  });
  EXPECT_TRUE(second);
  viewer.close();
}

TEST(CentralViewWindow, AFileThatCannotBeOpenedShowsTheFailedStateNotTheStartPage) {
  CORVANE_START_X_SERVER(server);
  std::optional<RgbaBuffer> idle;
  {
    Viewer viewer(std::nullopt);
    ASSERT_NE(viewer.window, 0u) << viewer.program.err();
    idle = viewer.settled("central-idle", [](const RgbaBuffer&) { return true; });
    ASSERT_TRUE(idle);
    viewer.close();
  }
  testing::TempFolder scratch;
  const std::filesystem::path text = scratch.write("notes.svs", "not a slide, only some words\n");
  Viewer viewer(text);
  ASSERT_NE(viewer.window, 0u) << viewer.program.err();
  // the failed page's title and hint in place of the start page's
  const auto failed = viewer.settled(
      "central-failed-to-open", [&](const RgbaBuffer& shot) { return differing_pixels(shot, *idle) > 100; });
  EXPECT_TRUE(failed);
  viewer.close();
}

}  // namespace
}  // namespace corvane
