// The window's chrome under the tests' own X server: the theme and language buttons of the top bar as a
// user clicks them, over the start page, a slide, a picture and a DICOM study, with a screenshot of each
// state kept in the build's screenshot folder for review; and a slide's label card.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/testdata.h"
#include "support/window_shots.h"
#include "support/x_server.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::capture;
using testing::Pixel;
using testing::pixel;
using testing::xdotool;

const Pixel kCanvas{0x16, 0x16, 0x16, 0xFF};
const Pixel kDarkBar{0x22, 0x22, 0x22, 0xFF};
const Pixel kLightBar{0xF8, 0xF8, 0xF8, 0xFF};

// The top bar is 44 high with 10 of margin at the right; its two rightmost 28-wide buttons are the theme
// button and, left of it, the language button, whose menu opens below it against the window's right edge.
constexpr int kBarMiddle = 22;
constexpr int kThemeButtonFromRight = 24;
constexpr int kLanguageButtonFromRight = 54;
constexpr int kMenuItemFromRight = 75;
constexpr int kChineseItemY = 62;
constexpr int kEnglishItemY = 92;

// Nine in ten pixels of row `y` are `colour`.
bool row_is(const RgbaBuffer& shot, std::uint32_t y, const Pixel& colour) {
  std::uint32_t same = 0;
  for (std::uint32_t x = 0; x < shot.width; ++x) {
    same += pixel(shot, x, y) == colour ? 1 : 0;
  }
  return same * 10 >= shot.width * 9;
}

// The pixels that differ between two shots of the same size inside [x0, x1) x [y0, y1).
std::uint32_t changes(const RgbaBuffer& a, const RgbaBuffer& b, std::uint32_t x0, std::uint32_t y0,
                      std::uint32_t x1, std::uint32_t y1) {
  std::uint32_t changed = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      changed += pixel(a, x, y) != pixel(b, x, y) ? 1 : 0;
    }
  }
  return changed;
}

std::uint32_t top_bar_changes(const RgbaBuffer& a, const RgbaBuffer& b) {
  return changes(a, b, 0, 0, a.width, 44);
}

// The language menu's area, below the bar at the window's right edge.
std::uint32_t menu_changes(const RgbaBuffer& a, const RgbaBuffer& b) {
  return changes(a, b, a.width - 160, 46, a.width, 110);
}

class Window {
 public:
  explicit Window(unsigned long id) : id_(id), text_(std::to_string(id)) {}

  // Clicks at (x, y), then parks the pointer on the top bar's upper margin, where it hovers nothing and
  // raises no tooltip. The program reads the button once a frame, so each step is held for a few frames.
  void click(int x, int y) const {
    xdotool({"mousemove",
             "--window",
             text_,
             std::to_string(x),
             std::to_string(y),
             "sleep",
             "0.2",
             "mousedown",
             "1",
             "sleep",
             "0.2",
             "mouseup",
             "1",
             "sleep",
             "0.2",
             "mousemove",
             "--window",
             text_,
             "200",
             "1"});
  }

  // Waits until a capture written to the screenshot `name` satisfies `ready` and the window has settled
  // (two captures in a row alike); the last capture.
  std::optional<RgbaBuffer> shot_when(const std::string& name,
                                      const std::function<bool(const RgbaBuffer&)>& ready,
                                      std::chrono::milliseconds limit = 30s) const {
    const std::filesystem::path file = testing::screenshot_file(name);
    std::optional<RgbaBuffer> shot;
    std::optional<RgbaBuffer> previous;
    const bool met = testing::wait_until(
        [&] {
          previous = std::move(shot);
          shot = capture(id_, file);
          return shot && ready(*shot) && previous && previous->width == shot->width &&
                 previous->height == shot->height &&
                 changes(*previous, *shot, 0, 0, shot->width, shot->height) == 0;
        },
        limit);
    EXPECT_TRUE(met) << file;
    return met ? shot : std::nullopt;
  }

  unsigned long id() const { return id_; }

 private:
  unsigned long id_;
  std::string text_;
};

struct Document {
  const char* name;
  const char* path;  // none: the start page
};

TEST(ChromeWindow, ThemeAndLanguageButtonsRepaintTheChromeOverEveryKindOfDocument) {
  CORVANE_START_X_SERVER(server);
  for (const Document& document :
       {Document{"start", nullptr}, Document{"slide", "wsi/real/CMU-1-Small-Region.svs"},
        Document{"picture", "pictures/libvips/sample.jpg"}, Document{"study", "dicom/series/GE"}}) {
    SCOPED_TRACE(document.name);
    testing::Home home;
    std::vector<std::string> argv{CORVANE_VIEWER_EXE};
    if (document.path != nullptr) {
      argv.push_back(testing::testdata(document.path).string());
    }
    testing::RunningProgram viewer(argv, home.environment());
    const unsigned long id = testing::find_window("Corvane Viewer", 30s);
    ASSERT_NE(id, 0u) << viewer.err();
    const Window window(id);
    const std::string prefix = std::string("chrome-") + document.name;
    const bool has_document = document.path != nullptr;

    // dark and Chinese at the start; a document is in the middle of the central view once it is shown
    const auto dark_chinese = window.shot_when(prefix + "-dark-zh", [&](const RgbaBuffer& shot) {
      return row_is(shot, 3, kDarkBar) && row_is(shot, shot.height - 3, kDarkBar) &&
             (!has_document || pixel(shot, (shot.width - 288) / 2, shot.height / 2) != kCanvas);
    });
    ASSERT_TRUE(dark_chinese);
    const auto width = static_cast<int>(dark_chinese->width);

    // the language menu below the globe, then its English row: the top bar's texts change
    window.click(width - kLanguageButtonFromRight, kBarMiddle);
    const auto dark_menu = window.shot_when(prefix + "-language-menu", [&](const RgbaBuffer& shot) {
      return menu_changes(shot, *dark_chinese) > 1000;
    });
    ASSERT_TRUE(dark_menu);
    window.click(width - kMenuItemFromRight, kEnglishItemY);
    const auto dark_english = window.shot_when(prefix + "-dark-en", [&](const RgbaBuffer& shot) {
      return row_is(shot, 3, kDarkBar) && top_bar_changes(shot, *dark_chinese) > 50 &&
             menu_changes(shot, *dark_menu) > 1000;
    });
    ASSERT_TRUE(dark_english);

    // the sun turns both bars #F8F8F8
    window.click(width - kThemeButtonFromRight, kBarMiddle);
    const auto light_english = window.shot_when(prefix + "-light-en", [&](const RgbaBuffer& shot) {
      return row_is(shot, 3, kLightBar) && row_is(shot, shot.height - 3, kLightBar);
    });
    ASSERT_TRUE(light_english);

    // back to Chinese in the light theme
    window.click(width - kLanguageButtonFromRight, kBarMiddle);
    const auto light_menu = window.shot_when(prefix + "-light-language-menu", [&](const RgbaBuffer& shot) {
      return menu_changes(shot, *light_english) > 1000;
    });
    ASSERT_TRUE(light_menu);
    window.click(width - kMenuItemFromRight, kChineseItemY);
    window.shot_when(prefix + "-light-zh", [&](const RgbaBuffer& shot) {
      return row_is(shot, 3, kLightBar) && top_bar_changes(shot, *light_english) > 50 &&
             menu_changes(shot, *light_menu) > 1000;
    });

    testing::request_close(window.id());
    EXPECT_EQ(viewer.wait(30s), 0) << viewer.err();
  }
}

TEST(ChromeWindow, ASlidesLabelCardShowsTheLabelInTheCentralView) {
  CORVANE_START_X_SERVER(server);
  testing::Home home;
  testing::RunningProgram viewer(
      {CORVANE_VIEWER_EXE, testing::testdata("wsi/real/CMU-1-Small-Region.svs").string()},
      home.environment());
  const unsigned long id = testing::find_window("Corvane Viewer", 30s);
  ASSERT_NE(id, 0u) << viewer.err();
  const Window window(id);
  const auto slide = window.shot_when("chrome-label-before", [&](const RgbaBuffer& shot) {
    return pixel(shot, (shot.width - 288) / 2, shot.height / 2) != kCanvas;
  });
  ASSERT_TRUE(slide);

  // the cards sit two to a row under the panel's properties: whole slide, then label
  window.click(static_cast<int>(slide->width) - 77, 313);
  window.shot_when("chrome-label-shown", [&](const RgbaBuffer& shot) {
    const std::uint32_t central = shot.width - 288;
    return changes(shot, *slide, 0, 44, central, shot.height - 26) * 3 > central * (shot.height - 70);
  });
  testing::request_close(window.id());
  EXPECT_EQ(viewer.wait(30s), 0) << viewer.err();
}

}  // namespace
}  // namespace corvane
