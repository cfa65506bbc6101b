// The properties panel's rules: format badges, pixel spacing, the slide's image list and card size, the
// preset label and the width floors; and in toolkit frames the card and series choices handed back
// and the windowing fields that a lookup-table window leaves greyed.
#include <gtest/gtest.h>

#include <functional>

#include "app/properties_panel.h"
#include "app_fakes.h"
#include "ui/ui_harness.h"
#include "workstation/panel_scene.h"

namespace corvane::app {
namespace {

using testing::AppHarness;
using testing::StackShape;
using testing::study_index;

TEST(Properties, FormatBadgesSplitAtEverySeparator) {
  using Badges = std::vector<std::string>;
  EXPECT_EQ(format_badges("Aperture / TIFF · JPEG"), (Badges{"Aperture", "TIFF", "JPEG"}));
  EXPECT_EQ(format_badges("KFB"), (Badges{"KFB"}));
  EXPECT_EQ(format_badges(" a // b •• c•"), (Badges{"a", "b", "c"}));
  EXPECT_EQ(format_badges(" / "), Badges{});
}

TEST(Properties, PixelSpacingOneValueWhenEqual) {
  EXPECT_EQ(pixel_spacing_text(0.25, 0.2500000005), "0.2500 μm");
  EXPECT_EQ(pixel_spacing_text(0.25, 0.26), "0.2500 × 0.2600 μm");
}

TEST(Properties, AssociatedItemsAndCardSize) {
  source::SlideInfo info;
  info.levels = {{1, 1, 2000, 1000}};
  SlideDocument bare(info);
  EXPECT_TRUE(associated_items(bare, true).empty());

  info.associated_images = {"label", "macro", "preview", "thumbnail", "Label", "barcode"};
  SlideDocument slide(info);
  const auto items = associated_items(slide, true);
  std::vector<std::string> labels;
  for (const AssociatedItem& item : items) {
    labels.push_back(item.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Whole slide", "Label", "Overview", "Thumbnail", "Thumbnail",
                                              "Label", "barcode"}));
  EXPECT_EQ(items[0].name, std::nullopt);
  EXPECT_EQ(items[5].name, "Label");
  EXPECT_EQ(associated_items(slide, false)[1].label, "标签");
  // The sixth image's name differs from "label" only in case: it is shown as it is.
  EXPECT_EQ(associated_items(slide, false)[5].label, "Label");

  const ImageCardSize size = image_card_size(265);
  EXPECT_FLOAT_EQ(size.width, 128);
  EXPECT_FLOAT_EQ(size.image_height, 90);  // 89.6 rounded
}

TEST(Properties, PresetLabelAndFloors) {
  dicom::GrayFrame frame;
  frame.windows = {{LocalizedText::localized("腹部", "Abdomen"), dicom::VoiFunction::Linear, 40, 400},
                   {LocalizedText::verbatim("Auto window"), dicom::VoiFunction::LinearExact, 40, 400}};
  struct Case {
    render::VoiWindow window;
    const char* label;
  };
  const Case cases[] = {
      {{0, 40, 400}, "Abdomen"},
      {{1, 40, 400}, "Auto window"},
      {{2, 40, 400}, "Custom"},  // the same centre and width under another function
      {{0, 40, 401}, "Custom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_preset_label(frame, c.window, true), c.label);
  }
  EXPECT_EQ(window_preset_label(frame, {2, 0, 1}, false), "自定义");
  EXPECT_FLOAT_EQ(window_width_floor(0), 1);
  EXPECT_FLOAT_EQ(window_width_floor(2), 0.001f);
}

// The panel over the stand-in application in a 288 × 800 window.
struct PanelScene {
  ui::test::UiHarness h{{288, 800}};
  AppHarness app;
  PropertiesChoices choices;

  void build(ui::Region& r) { choices = show_properties_panel(r, *app.app, theme::dark_palette); }
  void frame() {
    h.scene([&](ui::Region& r) { build(r); });
  }
  void click(ImVec2 at) {
    h.click_scene(at, [&](ui::Region& r) { build(r); });
  }
  // The top of each run of points down the line x = `x`, above `until`, over which the pointing hand shows.
  std::vector<float> hand_rows(float x, float until) {
    std::vector<float> rows;
    bool inside = false;
    for (float y = 0; y < until; y += 2) {
      h.mouse = {x, y};
      frame();
      const bool hand = h.ctx.wanted_cursor() == ui::CursorIcon::PointingHand;
      if (hand && !inside) {
        rows.push_back(y);
      }
      inside = hand;
    }
    return rows;
  }
};

TEST(PropertiesPanel, ImageCardsHandBackTheChosenImage) {
  PanelScene s;
  source::SlideInfo info;
  info.levels = {{1, 1, 2000, 1000}};
  info.associated_images = {"label", "macro", "thumbnail"};
  s.app.app->document = SlideDocument(info);
  s.frame();
  // Find the cards by their label text's position: the second card of the first row is "Label".
  const float card = image_card_size(288).width;
  const auto& doc = std::get<SlideDocument>(s.app.app->document);
  ASSERT_FALSE(doc.associated_name.has_value());
  float cards_top = 0;
  for (float y = 0; y < 800; y += 2) {
    s.h.mouse = {card + 8 + card / 2, y};
    s.frame();
    if (s.h.ctx.wanted_cursor() == ui::CursorIcon::PointingHand) {
      cards_top = y;
      break;
    }
  }
  ASSERT_GT(cards_top, 0);
  s.click({card + 8 + card / 2, cards_top + 20});
  ASSERT_TRUE(s.choices.image.has_value());
  EXPECT_EQ(s.choices.image->name, "label");
  // The selected card (the slide itself) gives no choice.
  s.click({card / 2, cards_top + 20});
  EXPECT_FALSE(s.choices.image.has_value());
}

TEST(PropertiesPanel, SeriesRowsPickTheirFirstStack) {
  PanelScene s;
  s.app.app->document = StudyDocument(study_index({{{3, false}}, {{2, false}, {1, true}}}));
  s.app.app->english = true;
  s.frame();
  // The rows are the only pointing-hand areas besides the headers; walk down and click the second series.
  const std::vector<float> rows = s.hand_rows(150, 400);
  // Study header, series 1, series 2, transfer syntax header.
  ASSERT_GE(rows.size(), 4u);
  s.click({150, rows[2] + 6});
  ASSERT_TRUE(s.choices.stack_pick.has_value());
  EXPECT_EQ(*s.choices.stack_pick, (StackAddress{0, 1, 0}));
  s.click({150, rows[1] + 6});  // the selected series
  EXPECT_FALSE(s.choices.stack_pick.has_value());
}

TEST(PropertiesPanel, LookupTableWindowGreysTheFieldsAndWidthKeepsItsFloor) {
  for (const std::int32_t function : {3, 0}) {
    PanelScene s;
    StudyDocument study(study_index({{{1, false}}}));
    study.gray_frame = testing::gray_frame(4, 4);
    study.window = {function, 40, 1.5f};
    s.app.app->document = std::move(study);
    s.frame();
    // The width field is the last drag cell; drag it far to the left.
    float width_y = 0;
    for (float y = 0; y < 800; y += 2) {
      s.h.mouse = {288 - 40, y};
      s.frame();
      if (s.h.ctx.wanted_cursor() == ui::CursorIcon::ResizeHorizontal) {
        width_y = y;
      }
    }
    if (function == 3) {
      EXPECT_EQ(width_y, 0) << "the fields take no input";
      continue;
    }
    ASSERT_GT(width_y, 0);
    s.h.mouse = {288 - 40, width_y - 4};
    s.frame();
    s.h.down[0] = true;
    for (float x = 288 - 40; x > 20; x -= 20) {
      s.h.mouse.x = x;
      s.frame();
    }
    s.h.down[0] = false;
    s.frame();
    EXPECT_FLOAT_EQ(std::get<StudyDocument>(s.app.app->document).window.width, 1);
  }
}

TEST(PropertiesPanel, TheShownWorkstationGetsTheWholePanel) {
  PanelScene s;
  corvane::testing::JobHarness jobs;
  jobs.refuse_threads = true;
  s.app.app->document = StudyDocument(study_index({{{3, false}}, {{2, false}}}));
  s.app.app->workstation = workstation::test::panel_workstation(2, 4, workstation::WorkstationMode::Mpr);
  s.app.app->workstation->services = jobs.services();
  s.app.app->workstation_shown = true;
  s.app.app->english = true;
  s.frame();
  // The workstation's series rows come first; the second loads into the main pane.
  const std::vector<float> rows = s.hand_rows(150, 200);
  ASSERT_GE(rows.size(), 2u);
  s.click({150, rows[1] + 6});
  EXPECT_EQ(s.app.app->workstation->main.stack, (StackAddress{0, 1, 0}));
  EXPECT_FALSE(s.choices.stack_pick.has_value()) << "nothing for the 2D view";
}

}  // namespace
}  // namespace corvane::app
