// Buttons and rows in toolkit frames: sizes, fills and content colours by kind and state, the disabled
// selected icon button with its tooltip, the switch that flips once per click and slides, narrow choice
// rows, and the language menu toggled by its button.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "theme/buttons.h"
#include "theme/rows.h"
#include "theme/widget_probe.h"
#include "theme/widget_stage.h"
#include "ui/text.h"
#include "ui/ui_harness.h"

namespace corvane::theme {
namespace {

using test::drew;
using ui::test::UiHarness;

const ThemePalette& dark = dark_palette;

// Frames of `body` with the pointer resting at `at`; the pointer stays for the next frames.
void rest(UiHarness& h, const std::function<void(ui::Region&)>& body, ImVec2 at, int frames = 2) {
  h.mouse = at;
  for (int i = 0; i < frames; ++i) {
    h.scene(body);
  }
}

TEST(ToolbarButton, WidthFromLabelIconAndDropdown) {
  UiHarness h;
  // The expected widths build on the label measured in the same font. The extras add up: 22 for
  // the bare button, 22 more for an icon and 16 more for the dropdown mark, so both together give
  // 22 + 22 + 16 = 60.
  const float w = ui::text_width(h.ctx, "打开文件", ui::proportional(13));
  struct Case {
    Icon icon;
    bool dropdown;
    float extra;
  };
  const Case cases[] = {
      {Icon::None, false, 22}, {Icon::File, false, 44}, {Icon::None, true, 38}, {Icon::File, true, 60}};
  for (const Case& c : cases) {
    ui::Response r;
    h.scene([&](ui::Region& region) {
      r = toolbar_button(region, dark, c.icon, "打开文件", ButtonKind::Ghost, c.dropdown);
    });
    EXPECT_FLOAT_EQ(r.rect.width(), w + c.extra);
    EXPECT_FLOAT_EQ(r.rect.height(), 28);
  }
}

TEST(ToolbarButton, FillAndContentByKindAndState) {
  enum class State { Idle, Hovered, Disabled };
  struct Case {
    ButtonKind kind;
    State state;
    std::optional<ui::Color32> fill;  // none: no fill of any kind colour
    ui::Color32 outline;              // transparent: none
  };
  const ThemePalette& p = dark;
  const Case cases[] = {
      {ButtonKind::Primary, State::Idle, p.accent, ui::transparent},
      {ButtonKind::Primary, State::Hovered, ui::faded(p.accent, 0.9f), ui::transparent},
      {ButtonKind::Primary, State::Disabled, std::nullopt, ui::transparent},
      {ButtonKind::Secondary, State::Idle, p.surface, p.border},
      {ButtonKind::Secondary, State::Hovered, p.hover_bg, p.border_strong},
      {ButtonKind::Secondary, State::Disabled, std::nullopt, p.border},
      {ButtonKind::Ghost, State::Idle, std::nullopt, ui::transparent},
      {ButtonKind::Ghost, State::Hovered, p.hover_bg, ui::transparent},
  };
  UiHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("kind {} state {}", static_cast<int>(c.kind), static_cast<int>(c.state)));
    const auto body = [&](ui::Region& r) {
      r.enabled_scope(c.state != State::Disabled, [&](ui::Region& inner) {
        toolbar_button(inner, p, Icon::Folder, "Open", c.kind, true);
      });
    };
    // (20, 14) lies on the button at half of its 28-point height; (600, 600) is well away from it,
    // so the idle and disabled cases are drawn without hover.
    rest(h, body, c.state == State::Hovered ? ImVec2{20, 14} : ImVec2{600, 600});
    // Each candidate colour is checked both ways: the expected fill must be drawn and the others
    // must not. An empty `c.fill` equals no colour, so those cases require that none of the four
    // appears.
    for (const ui::Color32 fill : {p.accent, ui::faded(p.accent, 0.9f), p.surface, p.hover_bg}) {
      EXPECT_EQ(drew(fill), c.fill == fill) << fill.r;
    }
    EXPECT_EQ(drew(p.border), c.outline == p.border);
    EXPECT_EQ(drew(p.border_strong), c.outline == p.border_strong);
    // Content: white on primary, muted when disabled, else the text colour.
    const ui::Color32 content = c.state == State::Disabled      ? p.text_muted
                                : c.kind == ButtonKind::Primary ? ui::white
                                                                : p.text;
    // Disabled is tested before the kind, so a disabled primary button is expected to have muted
    // content and not white.
    EXPECT_TRUE(drew(content));
  }
}

TEST(IconButton, DisabledAndSelectedKeepsItsBackgroundAndTooltip) {
  auto stage = test::WidgetStage::create(120, 80);
  ASSERT_TRUE(stage);
  ui::Response r;
  const auto body = [&](ui::Region& region) {
    region.enabled_scope(
        false, [&](ui::Region& inner) { r = icon_button(inner, dark, Icon::Grid, "参考网格    G", true); });
  };
  // The pointer is over the button from the first frame, yet `hovered` must stay false because the
  // region is disabled. The tooltip below still has to appear.
  stage->mouse = {14, 14};
  RgbaBuffer pixels = stage->frame(body);
  EXPECT_FALSE(r.hovered);
  EXPECT_TRUE(drew(ui::faded(dark.text_muted, 0.55f)));
  EXPECT_FALSE(drew(dark.accent_text));
  // A point near the left edge at half height, beside the icon, shows the bare background: the
  // selected fill must survive the disabled state at full strength, while the icon is faded.
  const auto bg = corvane::testing::pixel_at(pixels, 3, 14);
  EXPECT_EQ(bg,
            (std::array<std::uint8_t, 4>{dark.selected_bg.r, dark.selected_bg.g, dark.selected_bg.b, 255}));
  // The tooltip waits for the pointer to rest.
  for (int i = 0; i < 12; ++i) {
    stage->frame(body);
  }
  // Thirteen frames have run by now, counting the one that gave the first pixels; after twelve
  // more the tooltip must be up. The delay therefore has to end between frame 13 and frame 25.
  EXPECT_FALSE(ui::test::window_shown("##corvane tooltip"));
  for (int i = 0; i < 12; ++i) {
    pixels = stage->frame(body);
  }
  EXPECT_TRUE(ui::test::window_shown("##corvane tooltip"));
  corvane::testing::keep_screenshot("icon_button_disabled_selected", pixels);
}

TEST(ToggleRow, FlipsOncePerClickAndSlides) {
  UiHarness h({400, 200}, false);
  bool value = false;
  std::vector<bool> changed;
  ui::Rect row;
  const auto body = [&](ui::Region& r) {
    const ui::Response response = toggle_row(r, light_palette, value, "Loop");
    changed.push_back(response.changed);
    row = response.rect;
  };
  h.scene(body);
  const ImVec2 at = row.center();
  h.click_scene(at, body, 2);
  EXPECT_TRUE(value);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), true), 1);
  EXPECT_TRUE(changed.back()) << "changed in the frame of the release";

  // The knob (white) slides from the left end of the track to its right end.
  const ui::Rect track{{row.max.x - 36, row.center().y - 9}, {row.max.x - 4, row.center().y + 9}};
  std::vector<float> xs;
  for (int i = 0; i < 8; ++i) {
    h.scene(body);
    const auto knob = test::centre_of(ui::white, track);
    ASSERT_TRUE(knob);
    xs.push_back(knob->x);
  }
  EXPECT_GT(xs[1], xs[0]);
  EXPECT_NEAR(xs.back(), track.max.x - 9, 0.5f);
  EXPECT_TRUE(drew(light_palette.accent));

  h.click_scene(at, body, 2);
  EXPECT_FALSE(value);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), true), 2);
}

TEST(ToggleRow, OffKnobIsWhiteInLightAndSlateInDark) {
  for (const ThemePalette* p : {&light_palette, &dark_palette}) {
    UiHarness h({400, 200}, p->dark);
    bool value = false;
    h.scene([&](ui::Region& r) { toggle_row(r, *p, value, "Loop"); });
    // Each theme must draw its own knob colour and not the other's, so both colours are checked in
    // both rounds.
    EXPECT_EQ(drew(ui::white), !p->dark);
    EXPECT_EQ(drew(ui::Color32::rgb(0xCBD5E1)), p->dark);
  }
}

TEST(ChoiceRow, TakesAtLeastFortyPoints) {
  UiHarness h;
  ui::Response r;
  h.scene([&](ui::Region& region) {
    // The child is only 20 points wide, half the row's minimum, so the row has to exceed the space
    // it is offered.
    region.child_sized({20, 100}, ui::Layout::top_down(),
                       [&](ui::Region& narrow) { r = choice_row(narrow, dark, false, "CT"); });
  });
  EXPECT_FLOAT_EQ(r.rect.width(), 40);
  EXPECT_FLOAT_EQ(r.rect.height(), 28);
}

TEST(LanguageMenu, OpensAndClosesOnItsButtonAndByAChoice) {
  UiHarness h;
  bool english = false;
  bool dark_theme = true;
  int flips = 0;
  ImGuiID menu = 0;
  const auto body = [&](ui::Region& r) {
    r.horizontal([&](ui::Region& bar) {
      flips += theme_and_language_buttons(bar, english, dark_theme, dark) ? 1 : 0;
      menu = language_menu_id(bar);
    });
  };
  // The theme button first (0 … 28), the language button after the item spacing (36 … 64).
  const ImVec2 language{50, 14};
  h.scene(body);
  h.click_scene(language, body, 2);
  EXPECT_TRUE(h.ctx.is_popup_open(menu));
  h.click_scene(language, body, 2);
  EXPECT_FALSE(h.ctx.is_popup_open(menu));

  // Open again and choose "English (US)", the second row of the menu, twice.
  for (int round = 0; round < 2; ++round) {
    h.click_scene(language, body, 2);
    ASSERT_TRUE(h.ctx.is_popup_open(menu));
    const ImGuiWindow* popup = ImGui::FindWindowByName(fmt::format("##popup {:08x}", menu).c_str());
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->Size.x, 150 + 12);
    h.click_scene(popup->Pos + ImVec2(40, 6 + 28 + 6 + 14), body, 2);
    EXPECT_TRUE(english);
    EXPECT_FALSE(h.ctx.is_popup_open(menu));
  }
  EXPECT_EQ(flips, 0);

  h.click_scene({14, 14}, body, 2);
  EXPECT_EQ(flips, 1);
  EXPECT_FALSE(dark_theme);
}

}  // namespace
}  // namespace corvane::theme
