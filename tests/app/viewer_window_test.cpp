// The program's window under the tests' own X server: title, class, sizes and icon as the window system
// sees them, the canvas on screen, no work while idle, a clean end when it is closed, a start slide's
// overview, a file chosen in the dialog from Ctrl+O, a dropped file opened, and nothing written but the
// recent list. Screenshots of each state are kept in the build's screenshot folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/testdata.h"
#include "support/window_shots.h"
#include "support/x_server.h"
#include "support/xdnd_source.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::capture;
using testing::Home;
using testing::Pixel;
using testing::pixel;
using testing::screenshot_file;
using testing::xdotool;

// CPU time (user + system) of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // after the name: state is field 3, utime 14 and stime 15
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) {
      utime = std::stol(field);
    } else if (index == 15) {
      stime = std::stol(field);
    }
  }
  return utime + stime;
}

std::string tool_output(const std::vector<std::string>& argv) {
  return testing::run_program(argv).out;
}

// The window's centre pixel as the screen shows it, or none when the capture failed.
std::optional<Pixel> centre_pixel(unsigned long window, const std::filesystem::path& shot) {
  const auto image = capture(window, shot);
  if (!image) {
    return std::nullopt;
  }
  return pixel(*image, image->width / 2, image->height / 2);
}

const Pixel kCanvas{0x16, 0x16, 0x16, 0xFF};
const Pixel kBar{0x22, 0x22, 0x22, 0xFF};

// Some picture is drawn along the middle row between `left` and `right`: a tenth of its pixels are neither
// the canvas nor the slide's empty image area (#F0F0F0).
bool shows_picture(const RgbaBuffer& shot, std::uint32_t left, std::uint32_t right) {
  const Pixel empty{0xF0, 0xF0, 0xF0, 0xFF};
  std::uint32_t drawn = 0;
  for (std::uint32_t x = left; x < right; ++x) {
    const Pixel p = pixel(shot, x, shot.height / 2);
    drawn += p != kCanvas && p != empty ? 1 : 0;
  }
  return drawn * 10 >= right - left;
}

// Nothing but "recent.txt" and its folder was written under `home`, not even an empty folder; the file holds
// `recent` (none: not written at all).
void expect_only_recent(const std::filesystem::path& home, const std::filesystem::path& appdata,
                        const std::vector<std::filesystem::path>& recent) {
  const std::filesystem::path settings = appdata / "Corvane Viewer";
  const std::filesystem::path recent_file = settings / "recent.txt";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    const bool own = entry.path() == home / "config" || entry.path() == appdata ||
                     (!recent.empty() && (entry.path() == settings || entry.path() == recent_file));
    EXPECT_TRUE(own) << "written: " << entry.path();
  }
  if (recent.empty()) {
    return;
  }
  std::ifstream in(recent_file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const auto& path : recent) {
    if (!expected.empty()) {
      expected += '\n';
    }
    expected += path.string();
  }
  EXPECT_EQ(text, expected);
}

struct Start {
  const char* name;
  bool start_path;  // a path that does not exist
};

TEST(ViewerWindow, OpensIdlesWritesNothingAndEndsWhenClosed) {
  CORVANE_START_X_SERVER(server);
  for (const Start& run :
       {Start{"without arguments", false}, Start{"with a path that does not exist", true}}) {
    SCOPED_TRACE(run.name);
    Home home;
    testing::TempFolder scratch;
    std::vector<std::string> argv{CORVANE_VIEWER_EXE};
    if (run.start_path) {
      argv.push_back(scratch.file("missing.kfb").string());
    }
    testing::RunningProgram viewer(argv, home.environment());
    ASSERT_NE(viewer.pid(), 0);

    const unsigned long window = testing::find_window("Corvane Viewer", 30s);
    ASSERT_NE(window, 0u) << viewer.err();
    const std::string id = std::to_string(window);
    const std::string info = tool_output({"xwininfo", "-id", id});
    EXPECT_NE(info.find("Width: 1260\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 820\n"), std::string::npos) << info;
    const std::string hints =
        tool_output({"xprop", "-id", id, "WM_NORMAL_HINTS", "WM_CLASS", "_NET_WM_ICON"});
    EXPECT_NE(hints.find("program specified minimum size: 720 by 500"), std::string::npos) << hints;
    EXPECT_NE(hints.find("WM_CLASS(STRING) = \"Corvane Viewer\", \"Corvane Viewer\""), std::string::npos);
    EXPECT_NE(hints.find("Icon (128 x 128)"), std::string::npos);

    // the canvas, #161616, once the first frame is on screen
    EXPECT_TRUE(
        testing::wait_until([&] { return centre_pixel(window, scratch.file("shot.png")) == kCanvas; }, 20s));

    // idle: at most 5 % of one core over 2 s
    const long before = cpu_ticks(viewer.pid());
    std::this_thread::sleep_for(2s);
    const long used = cpu_ticks(viewer.pid()) - before;
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) * 2 / 20) << "CPU ticks while idle";

    testing::request_close(window);
    EXPECT_EQ(viewer.wait(30s), 0) << viewer.err();
    EXPECT_EQ(viewer.err(), "");
    // a start path goes to the recent list even when it cannot be opened
    if (run.start_path) {
      expect_only_recent(home.folder.path(), home.appdata, {scratch.file("missing.kfb")});
    } else {
      expect_only_recent(home.folder.path(), home.appdata, {});
    }
  }
}

TEST(ViewerWindow, AStartSlideShowsItsOverviewAndAFileChosenInTheCtrlODialogOpens) {
  CORVANE_START_X_SERVER(server);
  Home home;
  // the temporary folder, where the dialog keeps what GTK writes of its own until the window closes
  testing::TempFolder temporary;
  testing::EnvironmentChanges environment = home.environment();
  environment.emplace_back("TMPDIR", temporary.path().string());
  const std::filesystem::path slide = testing::testdata("wsi/real/CMU-1-Small-Region.svs");
  testing::RunningProgram viewer({CORVANE_VIEWER_EXE, slide.string()}, environment);
  const unsigned long window = testing::find_window("Corvane Viewer", 30s);
  ASSERT_NE(window, 0u) << viewer.err();

  // the overview fills the middle of the central panel once the loader has sent it and the side panel
  // has slid open
  const std::filesystem::path slide_shot = screenshot_file("viewer-start-slide");
  std::optional<RgbaBuffer> shot;
  EXPECT_TRUE(testing::wait_until(
      [&] {
        shot = capture(window, slide_shot);
        return shot && pixel(*shot, 400, 22) == kBar && pixel(*shot, shot->width - 100, 60) == kBar &&
               shows_picture(*shot, 0, shot->width - 288);
      },
      30s))
      << slide_shot;
  ASSERT_TRUE(shot);
  // the bar below, and the central panel's canvas above the fitted overview, left of the navigator
  EXPECT_EQ(pixel(*shot, 400, shot->height - 13), kBar);
  EXPECT_EQ(pixel(*shot, 20, 60), kCanvas);

  // Ctrl+O opens the file dialog; keys go to the window under the pointer (no window manager here)
  xdotool({"mousemove", "--window", std::to_string(window), "600", "400"});
  xdotool({"key", "ctrl+o"});
  const unsigned long dialog = testing::find_window("打开影像", 30s);
  ASSERT_NE(dialog, 0u) << viewer.err();
  // the dialog has painted once its button row, light in GTK's default theme, covers the dark canvas
  EXPECT_TRUE(testing::wait_until(
      [&] {
        const auto shown = capture(dialog, screenshot_file("viewer-open-dialog"));
        return shown && pixel(*shown, 20, shown->height - 40)[0] > 0xC0;
      },
      20s));
  // without a window manager the dialog takes keys once focused; the path typed into its location field
  // (without "..": the dialog hands back the path with such steps taken)
  const std::filesystem::path picture = testing::testdata("pictures/libvips/sample.jpg").lexically_normal();
  xdotool({"mousemove", "--window", std::to_string(dialog), "40", "40"});
  xdotool({"windowfocus", "--sync", std::to_string(dialog)});
  xdotool({"key", "ctrl+l"});
  xdotool({"type", "--delay", "20", picture.string()});
  xdotool({"key", "Return"});
  EXPECT_TRUE(testing::wait_until([] { return testing::find_window("打开影像", 0ms) == 0; }, 20s));

  // the window draws again after the dialog, showing the chosen picture in the title
  EXPECT_TRUE(testing::wait_until(
      [&] {
        const auto after = capture(window, screenshot_file("viewer-after-dialog"));
        return after && shows_picture(*after, 0, after->width - 288) && pixel(*after, 20, 60) == kCanvas;
      },
      20s));
  testing::request_close(window);
  EXPECT_EQ(viewer.wait(30s), 0) << viewer.err();
  // the dialog wrote nothing of its own: no recent-files list, no preferences, no cache
  expect_only_recent(home.folder.path(), home.appdata, {picture, slide});
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST(ViewerWindow, ADroppedFileOpensAndGoesToTheRecentList) {
  CORVANE_START_X_SERVER(server);
  Home home;
  const std::filesystem::path dropped = testing::testdata("dicom/pydicom/CT_small.dcm");
  testing::RunningProgram viewer({CORVANE_VIEWER_EXE}, home.environment());
  const unsigned long window = testing::find_window("Corvane Viewer", 30s);
  ASSERT_NE(window, 0u) << viewer.err();
  const std::filesystem::path shot = screenshot_file("viewer-dropped-dicom");
  ASSERT_TRUE(testing::wait_until([&] { return centre_pixel(window, shot) == kCanvas; }, 20s));

  testing::DragSource source;
  ASSERT_TRUE(source.valid());
  source.enter(window);
  source.position(window);
  EXPECT_TRUE(source.drop(window, testing::file_uri_list(dropped.string()), 10s));
  // its first frame, windowed on the GPU, in the middle of the central panel
  EXPECT_TRUE(testing::wait_until(
      [&] {
        const auto centre = centre_pixel(window, shot);
        return centre && *centre != kCanvas;
      },
      30s))
      << shot;
  testing::request_close(window);
  EXPECT_EQ(viewer.wait(30s), 0) << viewer.err();
  EXPECT_EQ(viewer.err(), "");
  expect_only_recent(home.folder.path(), home.appdata, {dropped});
}

TEST(ViewerWindow, EndsWithAnErrorWhenTheWindowSystemGoes) {
  CORVANE_START_X_SERVER(server);
  testing::RunningProgram viewer({CORVANE_VIEWER_EXE}, {});
  ASSERT_NE(testing::find_window("Corvane Viewer", 30s), 0u) << viewer.err();
  server.reset();
  EXPECT_EQ(viewer.wait(30s), 1);
  EXPECT_TRUE(viewer.err().starts_with("Error: 与窗口系统的连接已断开\n")) << viewer.err();
}

TEST(ViewerWindow, WithoutADisplayEndsWithTheWindowSystemsError) {
  const auto run =
      testing::run_viewer_program({}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("Error: 无法连接到窗口系统\n")) << run.err;
  EXPECT_NE(run.err.find("DISPLAY"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace corvane
