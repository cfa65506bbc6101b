// What the window tests share: screenshots of a window read back as pixels, waiting for a window to settle,
// xdotool input, an empty home for the viewer's settings, and the viewer started over one.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "raster/raster.h"
#include "rgba_buffer.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/x_server.h"

namespace corvane::testing {

// The window as the screen shows it, written to `shot` on the way; none when the capture failed.
inline std::optional<RgbaBuffer> capture(unsigned long window, const std::filesystem::path& shot) {
  if (run_program({"import", "-window", std::to_string(window), "png:" + shot.string()}).status != 0) {
    return std::nullopt;
  }
  auto picture = raster::open_raster(shot);
  if (!picture || !*picture) {
    return std::nullopt;
  }
  return std::move((*picture)->image);
}

using Pixel = std::array<std::uint8_t, 4>;

inline Pixel pixel(const RgbaBuffer& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixel(x, y);
  return Pixel{p[0], p[1], p[2], p[3]};
}

// The pixels that differ between two shots of the same size inside [x0, x1) x [y0, y1).
inline std::uint32_t changed_pixels(const RgbaBuffer& a, const RgbaBuffer& b, std::uint32_t x0,
                                    std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  std::uint32_t changed = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      changed += pixel(a, x, y) != pixel(b, x, y) ? 1 : 0;
    }
  }
  return changed;
}

// Screenshots of the window's states, kept in the build folder for a look.
inline std::filesystem::path screenshot_file(const std::string& name) {
  std::filesystem::create_directories(CORVANE_SCREENSHOT_DIR);
  return std::filesystem::path(CORVANE_SCREENSHOT_DIR) / (name + ".png");
}

inline void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = run_program(argv);
  EXPECT_EQ(run.status, 0) << run.err;
}

// An empty home with the three settings locations in it, and the viewer's environment over it.
struct Home {
  TempFolder folder;
  std::filesystem::path config = folder.file("config");
  std::filesystem::path appdata = folder.file("appdata");
  Home() {
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(appdata);
  }
  EnvironmentChanges environment() const {
    return {{"HOME", folder.path().string()},
            {"XDG_CONFIG_HOME", config.string()},
            {"APPDATA", appdata.string()}};
  }
};

// Waits until a capture of `window`, written to the screenshot `name`, satisfies `ready` and the window has
// settled: the capture before has the same size and `same` holds for the two. The last capture; none when
// that did not happen within `limit`.
inline std::optional<RgbaBuffer> settled_capture(
    unsigned long window, const std::string& name, const std::function<bool(const RgbaBuffer&)>& ready,
    const std::function<bool(const RgbaBuffer&, const RgbaBuffer&)>& same,
    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const std::filesystem::path file = screenshot_file(name);
  std::optional<RgbaBuffer> shot;
  std::optional<RgbaBuffer> previous;
  const bool met = wait_until(
      [&] {
        previous = std::move(shot);
        shot = capture(window, file);
        return shot && ready(*shot) && previous && previous->width == shot->width &&
               previous->height == shot->height && same(*previous, *shot);
      },
      limit);
  return met ? std::move(shot) : std::nullopt;
}

// The viewer started on `path` (none: the start page) with an empty home, and its window once it is shown
// (0 when none showed within 30 seconds).
struct RunningViewer {
  Home home;
  RunningProgram program;
  unsigned long window = 0;
  explicit RunningViewer(const std::optional<std::filesystem::path>& path)
      : program(path ? std::vector<std::string>{CORVANE_VIEWER_EXE, path->string()}
                     : std::vector<std::string>{CORVANE_VIEWER_EXE},
                home.environment()),
        window(find_window("Corvane Viewer", std::chrono::seconds(30))) {}
  // Asks the window to close; the program ends with status 0.
  void close() {
    request_close(window);
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0) << program.err();
  }
};

}  // namespace corvane::testing
