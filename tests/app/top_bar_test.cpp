// The top bar's rules: the File menu's lines by state, the view switch's disabled reasons, the file badge and
// the name's placement; and in toolkit frames the info-panel toggle, the File menu's choice and the grid
// menu.
#include <gtest/gtest.h>

#include <functional>

#include "app/top_bar.h"
#include "app_fakes.h"
#include "ui/ui_harness.h"

namespace corvane::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::StackShape;
using testing::study_index;
using Kind = FileMenuLine::Kind;

std::vector<Kind> kinds(const std::vector<FileMenuLine>& lines) {
  std::vector<Kind> out;
  for (const FileMenuLine& line : lines) {
    out.push_back(line.kind);
  }
  return out;
}

TEST(FileMenu, LinesByState) {
  const std::vector<fs::path> none;
  const auto bare = file_menu_lines(none, false, true);
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_EQ(bare[0].label, "Open File…");
  EXPECT_EQ(bare[0].detail, "Ctrl+O");
  EXPECT_EQ(bare[0].tooltip,
            "JPEG / PNG / WebP / DICOM / svs / ndpi / scn / bif / mrxs / vms / vmu / tif / tiff / kfb / sxs");
  EXPECT_TRUE(std::holds_alternative<OpenFile>(*bare[0].action));
  EXPECT_EQ(bare[1].label, "Open DICOM Folder…");
  EXPECT_EQ(bare[1].detail, "⇧Ctrl+O");
  EXPECT_TRUE(bare[1].tooltip.empty());

  // A path being opened shows "Close Image" before any document arrives.
  EXPECT_EQ(kinds(file_menu_lines(none, true, false)),
            (std::vector{Kind::Row, Kind::Row, Kind::Separator, Kind::Row}));
  EXPECT_EQ(file_menu_lines(none, true, false).back().label, "关闭当前影像");

  const std::vector<fs::path> recent = {"/data/slides/case 1.svs", "/"};
  const auto full = file_menu_lines(recent, true, true);
  EXPECT_EQ(kinds(full), (std::vector{Kind::Row, Kind::Row, Kind::Separator, Kind::RecentHeading, Kind::Row,
                                      Kind::Row, Kind::Row, Kind::Separator, Kind::Row}));
  EXPECT_EQ(full[3].label, "Recent");
  EXPECT_EQ(full[4].label, "case 1.svs");
  EXPECT_EQ(full[4].detail, "slides");
  EXPECT_EQ(full[4].tooltip, "/data/slides/case 1.svs");
  EXPECT_EQ(std::get<OpenRecent>(*full[4].action).path, recent[0]);
  // A root is its own name and has no folder.
  EXPECT_EQ(full[5].label, "/");
  EXPECT_EQ(full[5].detail, "");
  EXPECT_EQ(full[6].label, "Clear Recent");
  EXPECT_EQ(full[6].icon, theme::Icon::None);
  EXPECT_TRUE(std::holds_alternative<ClearRecent>(*full[6].action));
  EXPECT_TRUE(std::holds_alternative<CloseImage>(*full[8].action));
}

TEST(ViewSwitch, DisabledReasonsBySelectedStack) {
  struct Case {
    const char* name;
    std::vector<std::vector<StackShape>> series;
    StackAddress selection;
    std::optional<std::string_view> volume;
    std::optional<std::string_view> compare;
  };
  const std::string_view reference = "Reference images open in the original view";
  const std::string_view no_volume = "No reconstructable series in this study";
  const std::string_view no_compare = "Comparison requires at least two grayscale images";
  const Case cases[] = {
      {"reference stack", {{{4, false}, {1, true}}}, {0, 0, 1}, reference, reference},
      {"one frame", {{{1, false}}, {{3, true}}}, {0, 0, 0}, no_volume, no_compare},
      {"two frames over two series", {{{1, false}}, {{1, false}}}, {0, 1, 0}, no_volume, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto items = view_switch_items(find_study_modes(*study_index(c.series), c.selection), true);
    EXPECT_EQ(items[0].label, "Original") << c.name;
    EXPECT_EQ(items[0].disabled_tooltip, std::nullopt) << c.name;
    EXPECT_EQ(items[1].disabled_tooltip, c.volume) << c.name;
    EXPECT_EQ(items[2].disabled_tooltip, c.compare) << c.name;
    EXPECT_EQ(items[3].disabled_tooltip, c.volume) << c.name;
  }
  EXPECT_EQ(
      view_switch_items(find_study_modes(*study_index({{{1, true}}}), {0, 0, 0}), false)[2].disabled_tooltip,
      "参考图仅供二维浏览");
}

TEST(FileName, BadgeText) {
  struct Case {
    const char* path;
    bool dicom;
    std::optional<std::string> badge;
  };
  const Case cases[] = {
      {"/data/CMU-1.svs", false, "SVS"},
      {"/data/scan.Tiff", false, "TIFF"},
      {"/data/archive.tar.gz", false, "GZ"},
      {"/data/README", false, std::nullopt},
      {"/data/.hidden", false, std::nullopt},
      {"/data/trailing.", false, std::nullopt},
      {"/data/study", true, "DICOM"},
      {"/data/ct.dcm", true, "DICOM"},
      {"/data/bad.\xff\x61", false,
       "\xEF\xBF\xBD"
       "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_badge_text(c.path, c.dicom), c.badge) << c.path;
  }
}

TEST(FileName, PlacementCentresOnTheBarOrKeepsToTheFreeSpace) {
  // Left part ends at 200, controls start at 600: the free space runs from 216 to 584.
  EXPECT_EQ(file_name_room(200, 600), 368.0f);
  EXPECT_EQ(file_name_room(200, 311), std::nullopt);
  EXPECT_EQ(file_name_room(200, 312), 80.0f);
  struct Case {
    float center;
    float total;
    float left;
  };
  const Case cases[] = {
      {400, 100, 350},  // centred
      {250, 100, 216},  // pushed right, against the left limit
      {580, 100, 484},  // pushed left, against the right limit
      {400, 500, 216},  // wider than the room: at the left limit
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(file_name_left(c.center, 200, 600, c.total), c.left) << c.center << " " << c.total;
  }
}

// The top bar over the stand-in application, in a 1260-point-wide window.
struct TopBarScene {
  ui::test::UiHarness h;
  AppHarness app;
  TopBarChoices choices;

  void build(ui::Context& ctx) { choices = show_top_bar(ctx, *app.app, theme::dark_palette); }
  void frame() {
    h.frame([&](ui::Context& ctx) { build(ctx); });
  }
  void click(ImVec2 at) {
    h.click(
        at, [&](ui::Context& ctx) { build(ctx); }, 2);
  }
};

TEST(TopBar, InfoPanelToggleIsDisabledWithoutADocument) {
  TopBarScene s;
  ASSERT_TRUE(s.app.app->info_panel);
  // The toggle is the third 28-point button from the right edge (10-point margin, 2-point spacing,
  // separator).
  s.click({1260 - 10 - 28 - 2 - 28 - 2 - 6 - 1 - 6 - 2 - 14, 22});
  EXPECT_TRUE(s.app.app->info_panel);
  source::SlideInfo info;
  info.levels = {{1, 1, 100, 100}};
  s.app.app->document = SlideDocument(std::move(info));
  s.click({1260 - 10 - 28 - 2 - 28 - 2 - 6 - 1 - 6 - 2 - 14, 22});
  EXPECT_FALSE(s.app.app->info_panel);
}

TEST(TopBar, OpenButtonTogglesTheFileMenu) {
  TopBarScene s;
  s.click({60, 22});
  EXPECT_TRUE(s.h.ctx.any_popup_open());
  s.click({60, 22});
  EXPECT_FALSE(s.h.ctx.any_popup_open());
}

TEST(FileMenu, ChoiceIsHandedBackAndClosesTheMenu) {
  ui::test::UiHarness h;
  AppHarness app;
  const ImGuiID popup = 77;
  h.ctx.open_popup(popup);
  std::optional<FileAction> action;
  h.click_scene({40, 15}, [&](ui::Region& r) {
    show_file_menu(r, action, *app.app, theme::dark_palette);
  });  // "Open File…"
  ASSERT_TRUE(action.has_value());
  EXPECT_TRUE(std::holds_alternative<OpenFile>(*action));
  EXPECT_FALSE(h.ctx.is_popup_open(popup));
}

TEST(GridMenu, ChoosingAPresetShowsTheGridAndClosesTheMenu) {
  ui::test::UiHarness h;
  AppHarness app;
  app.app->grid_shown = false;
  const ImGuiID popup = 77;
  h.ctx.open_popup(popup);
  const auto menu = [&](bool calibrated) {
    return [&, calibrated](ui::Region& r) { show_grid_menu(r, *app.app, theme::dark_palette, calibrated); };
  };
  // Uncalibrated: the label first (11.5 points), then 28-point rows; the third row is "512 px".
  h.click_scene({40, 20 + 28 * 2 + 14}, menu(false));
  EXPECT_EQ(app.app->pixel_grid_preset, 2u);
  EXPECT_TRUE(app.app->grid_shown);
  EXPECT_FALSE(h.ctx.is_popup_open(popup));
  h.click_scene({40, 14}, menu(true));  // calibrated: the first row, "100 μm"
  EXPECT_EQ(app.app->physical_grid_preset, 0u);
}

}  // namespace
}  // namespace corvane::app
