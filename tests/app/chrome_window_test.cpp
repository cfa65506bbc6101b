// The window's chrome under the tests' own X server: the theme and language buttons of the top bar as a
// user clicks them (the theme also asked of the window manager), over the start page, a slide, a picture and
// a DICOM study, with a screenshot of each state kept in the build's screenshot folder for review; a slide's
// label card; another series picked in a study's series tree; and the slide navigator dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
const Pixel kSelectedRow{0x1C, 0x3A, 0x2E, 0xFF};
const Pixel kAccent{0x10, 0xAA, 0x72, 0xFF};

constexpr std::uint32_t kTopBar = 44;
constexpr std::uint32_t kBottomBar = 26;
constexpr std::uint32_t kSidePanel = 288;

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

std::uint32_t top_bar_changes(const RgbaBuffer& a, const RgbaBuffer& b) {
  return testing::changed_pixels(a, b, 0, 0, a.width, 44);
}

// The language menu's area, below the bar at the window's right edge.
std::uint32_t menu_changes(const RgbaBuffer& a, const RgbaBuffer& b) {
  return testing::changed_pixels(a, b, a.width - 160, 46, a.width, 110);
}

// A rectangle of the screenshot, ends excluded.
struct Box {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  int middle_x() const { return static_cast<int>(x0 + x1) / 2; }
  int middle_y() const { return static_cast<int>(y0 + y1) / 2; }
  std::uint32_t width() const { return x1 - x0; }
  std::uint32_t height() const { return y1 - y0; }
};

// The smallest box around the pixels of `colour` inside `within`; none when there is no such pixel.
std::optional<Box> bounds_of(const RgbaBuffer& shot, const Pixel& colour, const Box& within) {
  std::optional<Box> found;
  for (std::uint32_t y = within.y0; y < within.y1; ++y) {
    for (std::uint32_t x = within.x0; x < within.x1; ++x) {
      if (pixel(shot, x, y) != colour) {
        continue;
      }
      if (!found) {
        found = Box{x, y, x + 1, y + 1};
      }
      found->x0 = std::min(found->x0, x);
      found->x1 = std::max(found->x1, x + 1);
      found->y1 = y + 1;
    }
  }
  return found;
}

class Window {
 public:
  explicit Window(unsigned long id) : id_(id), text_(std::to_string(id)) {}

  // Clicks at (x, y), then parks the pointer on the top bar's upper margin, where it hovers nothing and
  // raises no tooltip. The program reads the button once a frame, so each step is held for a few frames.
  void click(int x, int y) const { drag(x, y, x, y, 0); }

  // Presses the primary button at `from`, moves to `to` in `steps` equal moves and lets go there, then parks
  // the pointer as `click` does.
  void drag(int from_x, int from_y, int to_x, int to_y, int steps) const {
    std::vector<std::string> args;
    const auto move_to = [&](int x, int y) {
      args.insert(args.end(),
                  {"mousemove", "--window", text_, std::to_string(x), std::to_string(y), "sleep", "0.2"});
    };
    move_to(from_x, from_y);
    args.insert(args.end(), {"mousedown", "1", "sleep", "0.2"});
    for (int step = 1; step <= steps; ++step) {
      move_to(from_x + (to_x - from_x) * step / steps, from_y + (to_y - from_y) * step / steps);
    }
    args.insert(args.end(), {"mouseup", "1", "sleep", "0.2"});
    move_to(200, 1);
    xdotool(args);
  }

  // Clicks at (x, y) and leaves the pointer resting there: nothing comes after the click.
  void click_and_rest(int x, int y) const {
    xdotool(
        {"mousemove", "--window", text_, std::to_string(x), std::to_string(y), "sleep", "0.2", "click", "1"});
  }

  // Moves the pointer away from (x, y) and back onto it.
  void away_and_back(int x, int y) const {
    xdotool({"mousemove", "--window", text_, "600", "300", "sleep", "0.3", "mousemove", "--window", text_,
             std::to_string(x), std::to_string(y)});
  }

  // Turns the mouse wheel up (away from the user) by `notches` over (x, y).
  void wheel_up(int x, int y, int notches) const {
    xdotool({"mousemove", "--window", text_, std::to_string(x), std::to_string(y), "sleep", "0.2", "click",
             "--repeat", std::to_string(notches), "--delay", "200", "4"});
  }

  // Waits until a capture written to the screenshot `name` satisfies `ready` and the window has settled
  // (two captures in a row alike); the last capture.
  std::optional<RgbaBuffer> shot_when(const std::string& name,
                                      const std::function<bool(const RgbaBuffer&)>& ready,
                                      std::chrono::milliseconds limit = 30s) const {
    auto shot = testing::settled_capture(
        id_, name, ready,
        [](const RgbaBuffer& a, const RgbaBuffer& b) {
          return testing::changed_pixels(a, b, 0, 0, b.width, b.height) == 0;
        },
        limit);
    EXPECT_TRUE(shot) << testing::screenshot_file(name);
    return shot;
  }

  unsigned long id() const { return id_; }

 private:
  unsigned long id_;
  std::string text_;
};

// The viewer started on `path` (none: the start page), and its window's input and captures.
struct OpenViewer {
  testing::RunningViewer running;
  Window window{running.window};
  explicit OpenViewer(const std::optional<std::filesystem::path>& path) : running(path) {}
  void close() { running.close(); }
};

// The system theme the window asks the window manager for, as xprop (given 20 s at most) prints it:
// "\"dark\"", "\"light\"".
std::string theme_variant(const Window& window) {
  const std::string out = testing::run_program({"timeout", "20", "xprop", "-id", std::to_string(window.id()),
                                                "_GTK_THEME_VARIANT"})
                              .out;
  const std::string::size_type equals = out.find(" = ");
  return equals == std::string::npos ? out : out.substr(equals + 3, out.find('\n') - equals - 3);
}

// The bars are painted and some image is drawn in the middle of the central view.
bool shows_document(const RgbaBuffer& shot) {
  return row_is(shot, 3, kDarkBar) && row_is(shot, shot.height - 3, kDarkBar) &&
         pixel(shot, (shot.width - kSidePanel) / 2, shot.height / 2) != kCanvas;
}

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
    std::optional<std::filesystem::path> path;
    if (document.path != nullptr) {
      path = testing::testdata(document.path);
    }
    OpenViewer viewer(path);
    ASSERT_NE(viewer.window.id(), 0u) << viewer.running.program.err();
    const Window& window = viewer.window;
    const std::string prefix = std::string("chrome-") + document.name;

    // dark and Chinese at the start; a document is in the middle of the central view once it is shown
    const auto dark_chinese = window.shot_when(prefix + "-dark-zh", [&](const RgbaBuffer& shot) {
      return path ? shows_document(shot)
                  : row_is(shot, 3, kDarkBar) && row_is(shot, shot.height - 3, kDarkBar);
    });
    ASSERT_TRUE(dark_chinese);
    EXPECT_EQ(theme_variant(window), "\"dark\"");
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
    EXPECT_EQ(theme_variant(window), "\"light\"");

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

    viewer.close();
  }
}

TEST(ChromeWindow, ASlidesLabelCardShowsTheLabelInTheCentralView) {
  CORVANE_START_X_SERVER(server);
  OpenViewer viewer(testing::testdata("wsi/real/CMU-1-Small-Region.svs"));
  ASSERT_NE(viewer.window.id(), 0u) << viewer.running.program.err();
  const auto slide = viewer.window.shot_when("chrome-label-before", shows_document);
  ASSERT_TRUE(slide);

  // the cards sit two to a row under the panel's properties: whole slide, then label
  viewer.window.click(static_cast<int>(slide->width) - 77, 313);
  viewer.window.shot_when("chrome-label-shown", [&](const RgbaBuffer& shot) {
    const std::uint32_t central = shot.width - kSidePanel;
    return testing::changed_pixels(shot, *slide, 0, kTopBar, central, shot.height - kBottomBar) * 3 >
           central * (shot.height - kTopBar - kBottomBar);
  });
  viewer.close();
}

// The series rows of the panel's tree are 28 high, 3 apart; a study's first series is selected on opening.
constexpr int kSeriesRowPitch = 31;

TEST(ChromeWindow, PickingAnotherSeriesInTheTreeShowsItsFirstFrame) {
  CORVANE_START_X_SERVER(server);
  // The brain series alone, as its own folder shows it: its first frame, and "1 / 28" in the status bar.
  const std::filesystem::path study = testing::testdata("dicom/series/Philips_S21570");
  std::optional<RgbaBuffer> alone;
  {
    OpenViewer viewer(study / "S2010");
    ASSERT_NE(viewer.window.id(), 0u) << viewer.running.program.err();
    alone = viewer.window.shot_when("chrome-series-alone", shows_document);
    ASSERT_TRUE(alone);
    viewer.close();
  }

  // The whole study: surview, exam summary and the brain series, the surview shown.
  OpenViewer viewer(study);
  ASSERT_NE(viewer.window.id(), 0u) << viewer.running.program.err();
  const auto surview = viewer.window.shot_when("chrome-series-first", shows_document);
  ASSERT_TRUE(surview);
  const std::uint32_t panel = surview->width - kSidePanel;
  // the selected row's highlight, in a column right of the rows' texts
  const Box column{surview->width - 20, kTopBar, surview->width - 19, surview->height - kBottomBar};
  const auto selected = bounds_of(*surview, kSelectedRow, column);
  ASSERT_TRUE(selected);
  EXPECT_NEAR(selected->height(), 28, 2);

  const int brain_row = selected->middle_y() + 2 * kSeriesRowPitch;
  viewer.window.click(static_cast<int>(surview->width) - 100, brain_row);
  const auto picked = viewer.window.shot_when("chrome-series-picked", [&](const RgbaBuffer& shot) {
    const auto now = bounds_of(shot, kSelectedRow, column);
    return now && std::abs(now->middle_y() - brain_row) <= 2 &&
           testing::changed_pixels(shot, *surview, 0, kTopBar, panel, shot.height) > 0;
  });
  ASSERT_TRUE(picked);
  // the central view and the status bar as they are with the series opened alone
  EXPECT_EQ(testing::changed_pixels(*picked, *alone, 0, kTopBar, panel, picked->height - kBottomBar), 0u);
  EXPECT_EQ(
      testing::changed_pixels(*picked, *alone, 0, picked->height - kBottomBar, picked->width, picked->height),
      0u);
  viewer.close();
}

// The navigator window sits 12 points inside the central view's top right corner, 204 wide with a margin of
// 4; below its 30-point title bar and 4 of spacing, the overview takes at most 158 points.
Box navigator_overview(const RgbaBuffer& shot) {
  const std::uint32_t view_right = shot.width - kSidePanel;
  return {view_right - 212, kTopBar + 50, view_right - 18, kTopBar + 50 + 158};
}

TEST(ChromeWindow, DraggingTheNavigatorsFramePansTheSlide) {
  CORVANE_START_X_SERVER(server);
  OpenViewer viewer(testing::testdata("wsi/real/CMU-1-Small-Region.svs"));
  ASSERT_NE(viewer.window.id(), 0u) << viewer.running.program.err();
  // fitted, the visible region holds the whole slide and the frame is the whole overview
  const auto fitted = viewer.window.shot_when("chrome-navigator-fitted", [&](const RgbaBuffer& shot) {
    return shows_document(shot) && bounds_of(shot, kAccent, navigator_overview(shot));
  });
  ASSERT_TRUE(fitted);
  const Box whole = *bounds_of(*fitted, kAccent, navigator_overview(*fitted));

  const auto centre_x = static_cast<int>((fitted->width - kSidePanel) / 2);
  const auto centre_y = static_cast<int>(fitted->height / 2);
  viewer.window.wheel_up(centre_x, centre_y, 4);
  const auto zoomed = viewer.window.shot_when("chrome-navigator-zoomed", [&](const RgbaBuffer& shot) {
    const auto frame = bounds_of(shot, kAccent, navigator_overview(shot));
    return frame && frame->width() < whole.width() && frame->height() * 2 < whole.height();
  });
  ASSERT_TRUE(zoomed);
  const Box before = *bounds_of(*zoomed, kAccent, navigator_overview(*zoomed));

  // held off its middle, the frame follows the pointer without jumping under it: 16 right and 32 down
  constexpr int kRight = 16;
  constexpr int kDown = 32;
  const auto press_x = static_cast<int>(before.x0 + before.width() / 4);
  const auto press_y = static_cast<int>(before.y0 + before.height() / 4);
  viewer.window.drag(press_x, press_y, press_x + kRight, press_y + kDown, 4);
  const auto dragged = viewer.window.shot_when("chrome-navigator-dragged", [&](const RgbaBuffer& shot) {
    const auto frame = bounds_of(shot, kAccent, navigator_overview(shot));
    return frame && frame->middle_y() >= before.middle_y() + kDown / 2;
  });
  ASSERT_TRUE(dragged);
  const Box after = *bounds_of(*dragged, kAccent, navigator_overview(*dragged));
  EXPECT_NEAR(after.middle_x() - before.middle_x(), kRight, 2);
  EXPECT_NEAR(after.middle_y() - before.middle_y(), kDown, 2);
  EXPECT_EQ(after.width(), before.width());
  EXPECT_EQ(after.height(), before.height());
  // most of the slide's view has moved
  const std::uint32_t view_right = dragged->width - kSidePanel;
  const std::uint32_t view_bottom = dragged->height - kBottomBar;
  EXPECT_GT(testing::changed_pixels(*dragged, *zoomed, 0, kTopBar, view_right, view_bottom) * 2,
            view_right * (view_bottom - kTopBar));
  viewer.close();
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// A click's result is on the screen without any input after it: the shot taken then is the shot taken
// after the pointer went away and came back.
TEST(ChromeWindow, AClicksResultShowsWithoutFurtherInput) {
  CORVANE_START_X_SERVER(server);
  OpenViewer viewer(testing::testdata("dicom/series/volume"));
  ASSERT_NE(viewer.window.id(), 0u) << viewer.running.program.err();
  const Window& window = viewer.window;
  const auto frame = window.shot_when("settle-frame", shows_document);
  ASSERT_TRUE(frame);
  const auto height = static_cast<int>(frame->height);

  // the status bar's wheel-mode menu, opened for the first time, opens upwards inside the window
  const int wheel_x = 380;
  const int wheel_y = height - static_cast<int>(kBottomBar) / 2;
  window.click_and_rest(wheel_x, wheel_y);
  const auto menu = window.shot_when("settle-wheel-menu", [&](const RgbaBuffer& shot) {
    return testing::changed_pixels(shot, *frame, 300, frame->height - kBottomBar - 80, 460,
                                   frame->height - kBottomBar) > 1000;
  });
  ASSERT_TRUE(menu);
  window.away_and_back(wheel_x, wheel_y);
  const auto menu_again = window.shot_when("settle-wheel-menu-again", [](const RgbaBuffer&) { return true; });
  ASSERT_TRUE(menu_again);
  EXPECT_EQ(testing::changed_pixels(*menu, *menu_again, 0, 0, menu->width, menu->height), 0u);
  xdotool({"key", "Escape"});

  // MIP chosen in the workstation strip's projection menu: the strip's button says so at once
  xdotool({"key", "2"});
  const auto mpr = window.shot_when("settle-mpr", [&](const RgbaBuffer& shot) {
    return testing::changed_pixels(shot, *frame, 0, kTopBar, shot.width, shot.height - kBottomBar) > 10000;
  });
  ASSERT_TRUE(mpr);
  window.click_and_rest(147, 61);
  const auto projections = window.shot_when("settle-projection-menu", [&](const RgbaBuffer& shot) {
    return testing::changed_pixels(shot, *mpr, 100, 90, 380, 200) > 1000;
  });
  ASSERT_TRUE(projections);
  window.click_and_rest(150, 133);
  const auto mip = window.shot_when("settle-mip", [&](const RgbaBuffer& shot) {
    return testing::changed_pixels(shot, *projections, 0, kTopBar, shot.width, shot.height - kBottomBar) >
           1000;
  });
  ASSERT_TRUE(mip);
  window.away_and_back(150, 133);
  const auto mip_again = window.shot_when("settle-mip-again", [](const RgbaBuffer&) { return true; });
  ASSERT_TRUE(mip_again);
  EXPECT_EQ(testing::changed_pixels(*mip, *mip_again, 0, 0, mip->width, mip->height), 0u);
  viewer.close();
}

}  // namespace
}  // namespace corvane
