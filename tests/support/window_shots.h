// What the window tests need beyond the X server: the window captured as the screen shows it, its pixels,
// the build's screenshot folder, xdotool, and an empty home for the program's settings.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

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

}  // namespace corvane::testing
