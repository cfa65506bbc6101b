// The program's window under the tests' own X server: title, class, sizes and icon as the window system
// sees them, the canvas on screen, no work while idle, no file written, and a clean end when it is closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "raster/raster.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/x_server.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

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
std::optional<std::array<std::uint8_t, 4>> centre_pixel(unsigned long window,
                                                        const std::filesystem::path& shot) {
  if (testing::run_program({"import", "-window", std::to_string(window), "png:" + shot.string()}).status !=
      0) {
    return std::nullopt;
  }
  auto picture = raster::open_raster(shot);
  if (!picture || !*picture) {
    return std::nullopt;
  }
  const RgbaBuffer& image = (*picture)->image;
  const std::uint8_t* p = image.pixel(image.width / 2, image.height / 2);
  return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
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
    testing::TempFolder home;
    testing::TempFolder scratch;
    const std::filesystem::path config = home.file("config");
    const std::filesystem::path appdata = home.file("appdata");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(appdata);
    std::vector<std::string> argv{CORVANE_VIEWER_EXE};
    if (run.start_path) {
      argv.push_back(scratch.file("missing.kfb").string());
    }
    testing::RunningProgram viewer(argv, {{"HOME", home.path().string()},
                                          {"XDG_CONFIG_HOME", config.string()},
                                          {"APPDATA", appdata.string()}});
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
    std::optional<std::array<std::uint8_t, 4>> pixel;
    const std::array<std::uint8_t, 4> canvas{0x16, 0x16, 0x16, 0xFF};
    EXPECT_TRUE(testing::wait_until(
        [&] { return (pixel = centre_pixel(window, scratch.file("shot.png"))) == canvas; }, 20s));

    // idle: at most 5 % of one core over 2 s
    const long before = cpu_ticks(viewer.pid());
    std::this_thread::sleep_for(2s);
    const long used = cpu_ticks(viewer.pid()) - before;
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) * 2 / 20) << "CPU ticks while idle";

    testing::request_close(window);
    EXPECT_EQ(viewer.wait(30s), 0) << viewer.err();
    EXPECT_EQ(viewer.err(), "");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
      EXPECT_TRUE(entry.is_directory()) << "written: " << entry.path();
    }
  }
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
