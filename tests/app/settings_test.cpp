// The settings folder and files: where they are, how "recent.txt" and "wheel-mode.txt" read, and writes
// that replace a file whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>

#include "app/settings.h"
#include "app_fakes.h"
#include "platform/file_replace.h"
#include "platform/settings_folder.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace corvane::app {
namespace {

namespace fs = std::filesystem;
using corvane::testing::read_file_text;
using corvane::testing::TempFolder;

// The first usable variable wins in the order of the test's name. An empty value counts as unset,
// and a relative XDG_CONFIG_HOME is passed over for HOME. With nothing usable there is no folder
// at all, which the loaders below accept as nullopt.
TEST(SettingsFolder, AppDataThenXdgConfigHomeThenDotConfig) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"APPDATA",
       {{"APPDATA", "/roaming"}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}},
       "/roaming/Corvane Viewer"},
      {"XDG_CONFIG_HOME",
       {{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}},
       "/xdg/Corvane Viewer"},
      {"relative XDG_CONFIG_HOME",
       {{"XDG_CONFIG_HOME", "xdg"}, {"HOME", "/home/u"}},
       "/home/u/.config/Corvane Viewer"},
      {"HOME", {{"HOME", "/home/u"}}, "/home/u/.config/Corvane Viewer"},
      {"nothing", {{"HOME", ""}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands in for the process environment, so the machine's own variables can't change the
    // outcome. An absent name gives nullopt, but a name set to "" gives an empty string, so both
    // kinds of unset reach settings_folder.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(platform::settings_folder(lookup), c.expected);
  }
}

TEST(RecentFile, ReadsExistingPathsFromLfOrCrlfLinesUpToEight) {
  TempFolder folder;
  std::vector<std::string> paths;
  // The files must really exist, since parse_recent drops paths that don't.
  for (int i = 0; i < 12; ++i) {
    paths.push_back(folder.write(fmt::format("f{}", i), "x").string());
  }
  const std::string missing = folder.file("gone").string();

  // Both texts hold a blank line and a missing path between the good ones. This one ends without a
  // line feed and the CRLF one ends with it, so neither ending may lose the last path or add an
  // empty one.
  const std::string lf = paths[0] + "\n\n" + missing + "\n" + paths[1] + "\n" + paths[2];
  const std::string crlf = paths[0] + "\r\n\r\n" + missing + "\r\n" + paths[1] + "\r\n" + paths[2] + "\r\n";
  const std::vector<fs::path> expected{paths[0], paths[1], paths[2]};
  EXPECT_EQ(parse_recent(lf), expected);
  EXPECT_EQ(parse_recent(crlf), expected);

  // The limit counts kept paths, not lines read: of these 24 lines every other one is missing, and
  // the result still runs from paths[0] to paths[7]. Counting lines would leave only four.
  std::string twelve;
  for (const auto& path : paths) {
    twelve += missing + "\n" + path + "\n";
  }
  const auto eight = parse_recent(twelve);
  ASSERT_EQ(eight.size(), 8u);
  EXPECT_EQ(eight.front(), paths[0]);
  EXPECT_EQ(eight.back(), paths[7]);

  // Only a carriage return before a line feed is dropped.
  std::string_view text = "a\r\r\nb\r";
  // Each call takes one line off the front of the view, so these three calls depend on their
  // order. The last line has no line feed and keeps its carriage return; the used-up view then
  // gives nullopt.
  EXPECT_EQ(read_recent_line(text), "a\r");
  EXPECT_EQ(read_recent_line(text), "b\r");
  EXPECT_EQ(read_recent_line(text), std::nullopt);
}

TEST(WheelModeFile, OnlyTheWordZoomSelectsZoomMode) {
  struct Case {
    const char* name;
    // nullopt writes no file, which is a different case from an empty file.
    std::optional<std::string> content;
    bool zoom;
  };
  const Case cases[] = {
      {"zoom", "zoom", true},           {"padded with CRLF", " zoom\r\n", true}, {"capital Z", "Zoom", false},
      {"slice", "slice", false},        {"two words", "zoom zoom", false},       {"empty", "", false},
      {"missing", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.content) {
      folder.write("wheel-mode.txt", *c.content);
    }
    EXPECT_EQ(load_wheel_mode(folder.path()), c.zoom);
  }
  // Without a settings folder the mode falls back to the same false as a missing file.
  EXPECT_FALSE(load_wheel_mode(std::nullopt));
}

// Neither "config" nor the folder inside it exists yet, so the first save has to create both
// levels.
TEST(SettingsFiles, SavesCreateTheFolderAndReadBack) {
  TempFolder folder;
  const fs::path settings = folder.file("config/Corvane Viewer");
  const fs::path a = folder.write("a.svs", "1");
  const fs::path b = folder.write("dir b/b.png", "2");
  // The order given is the order written, here b before a, joined by line feeds with none after
  // the last path. The space in "dir b" has to survive the round trip.
  save_recent(settings, std::vector<fs::path>{b, a});
  EXPECT_EQ(read_file_text(settings / "recent.txt"), b.string() + "\n" + a.string());
  EXPECT_EQ(load_recent(settings), (std::vector<fs::path>{b, a}));

  save_wheel_mode(settings, true);
  EXPECT_EQ(read_file_text(settings / "wheel-mode.txt"), "zoom");
  save_wheel_mode(settings, false);
  EXPECT_EQ(read_file_text(settings / "wheel-mode.txt"), "slice");

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(settings)) {
    files.push_back(entry.path().filename());
  }
  // A directory iterator gives its entries in no fixed order, so the names are sorted before they
  // are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<fs::path>{"recent.txt", "wheel-mode.txt"})) << "no temporary files stay";

  EXPECT_TRUE(load_recent(std::nullopt).empty());
}

TEST(SettingsFiles, AFailedReplacementKeepsTheOldContentAndLeavesNothingBehind) {
  TempFolder folder;
  const fs::path target = folder.write("recent.txt", "old");
  ASSERT_TRUE(platform::replace_file(target, "new"));
  EXPECT_EQ(read_file_text(target), "new");

  // A folder in the way of the rename.
  fs::create_directory(folder.file("blocked"));
  EXPECT_FALSE(platform::replace_file(folder.file("blocked"), "text"));
  // The parent folder is missing and replace_file doesn't create it; it reports false, whereas
  // save_recent above makes its folder first.
  EXPECT_FALSE(platform::replace_file(folder.file("no folder/recent.txt"), "text"));
  // The two entries are recent.txt and the folder "blocked". A temporary file left by either
  // failed call would make it three.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(read_file_text(target), "new");
}

TEST(SettingsFiles, WhatIsNoSmallRegularFileReadsAsMissingAndIsReplacedOnSave) {
  struct Shape {
    const char* name;
    // Puts the shape at the path; the text is a valid content for the file.
    std::function<void(const fs::path& file, const std::string& text)> make;
    bool replaced_on_save;
  };
  const Shape shapes[] = {
      {"folder", [](const fs::path& file, const std::string&) { fs::create_directory(file); }, false},
      {"pipe", [](const fs::path& file, const std::string&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       true},
      {"link to /dev/zero",
       [](const fs::path& file, const std::string&) { fs::create_symlink("/dev/zero", file); }, true},
      {"link to itself",
       [](const fs::path& file, const std::string&) { fs::create_symlink(file.filename(), file); }, true},
      {"oversize file",
       [](const fs::path& file, const std::string& text) {
         std::ofstream(file, std::ios::binary) << text << std::string(1 << 20, '\n');
       },
       true},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TempFolder folder;
    const fs::path settings = folder.file("Corvane Viewer");
    fs::create_directory(settings);
    const fs::path kept = folder.write("kept.png", "1");
    shape.make(settings / "recent.txt", kept.string());
    shape.make(settings / "wheel-mode.txt", "zoom");

    EXPECT_TRUE(load_recent(settings).empty());
    EXPECT_FALSE(load_wheel_mode(settings));

    save_recent(settings, std::vector<fs::path>{kept});
    save_wheel_mode(settings, true);
    EXPECT_EQ(load_recent(settings),
              shape.replaced_on_save ? std::vector<fs::path>{kept} : std::vector<fs::path>{});
    EXPECT_EQ(load_wheel_mode(settings), shape.replaced_on_save);
    EXPECT_EQ(fs::symlink_status(settings / "recent.txt").type(),
              shape.replaced_on_save ? fs::file_type::regular : fs::file_type::directory);
  }
}

TEST(SettingsFiles, AStartReadsBothFilesAndOpensTheStartPath) {
  TempFolder folder;
  const fs::path kept = folder.write("kept.png", "1");
  const fs::path start = folder.write("start.svs", "22");
  folder.write("settings/recent.txt", kept.string() + "\r\n" + folder.file("gone").string() + "\r\n");
  folder.write("settings/wheel-mode.txt", "zoom\n");

  // Both settings files have to be written before this line, because the application reads them
  // while it is being built.
  testing::AppHarness h(folder.file("settings"), start);
  EXPECT_TRUE(h.app->wheel_zoom_mode);
  // The start path goes to the front and the missing entry is dropped. The list is also written
  // back at once, so the CRLF file from above now has plain line feeds.
  EXPECT_EQ(h.app->recent, (std::vector<fs::path>{start, kept}));
  EXPECT_EQ(read_file_text(folder.file("settings/recent.txt")), start.string() + "\n" + kept.string());
  EXPECT_EQ(h.loader->opens, (std::vector<std::optional<fs::path>>{start}));
  EXPECT_EQ(h.app->file_size, 2u);
  EXPECT_EQ(h.gpu->names.front(), "corvane logo");
  EXPECT_EQ(h.gpu->last_size, (std::pair<std::uint32_t, std::uint32_t>{1, 1})) << "an undecodable icon";

  testing::AppHarness without_settings;
  EXPECT_TRUE(without_settings.app->recent.empty());
  EXPECT_FALSE(without_settings.app->wheel_zoom_mode);
  EXPECT_TRUE(without_settings.loader->opens.empty());
  EXPECT_FALSE(without_settings.app->loading);
}

}  // namespace
}  // namespace corvane::app
