// Applying the themes: the look they give, idempotence, the round trip between themes, the preference.
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "theme/palette.h"
#include "ui/ui_harness.h"

namespace corvane::theme {
namespace {

using ui::test::UiHarness;

// Byte for byte, skipping the padding after the three flags.
bool same_bytes(const ImGuiStyle& a, const ImGuiStyle& b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  // The comparison skips the bytes between the last flag and the next float, because padding has
  // no defined value and may differ between equal styles. This relies on the two fields being
  // neighbours in ImGuiStyle: a field placed between them would go uncompared.
  constexpr std::size_t flags_end = offsetof(ImGuiStyle, AntiAliasedFill) + sizeof(bool);
  constexpr std::size_t rest = offsetof(ImGuiStyle, CurveTessellationTol);
  return std::memcmp(pa, pb, flags_end) == 0 &&
         std::memcmp(pa + rest, pb + rest, sizeof(ImGuiStyle) - rest) == 0;
}

TEST(ApplyTheme, TwiceAndRoundTripGiveTheSameLook) {
  UiHarness h;
  apply_theme(h.ctx, true);
  // A copy, not a reference: GetStyle() returns the live style, which the calls below rewrite.
  const ImGuiStyle dark_imgui = ImGui::GetStyle();
  const ui::Style dark_style = h.ctx.style();
  // Applying the same theme again would expose values that build on the previous ones, such as
  // sizes scaled a second time.
  apply_theme(h.ctx, true);
  EXPECT_TRUE(same_bytes(ImGui::GetStyle(), dark_imgui));
  apply_theme(h.ctx, false);
  // The light theme has to differ, or finding the dark look again afterwards would prove nothing.
  EXPECT_FALSE(same_bytes(ImGui::GetStyle(), dark_imgui));
  EXPECT_FALSE(h.ctx.style().dark);
  apply_theme(h.ctx, true);
  EXPECT_TRUE(same_bytes(ImGui::GetStyle(), dark_imgui));
  EXPECT_EQ(h.ctx.style(), dark_style);
}

TEST(ApplyTheme, PaletteBecomesTheToolkitLook) {
  for (bool dark : {true, false}) {
    // No apply_theme call follows: the harness itself must have applied the theme it was
    // constructed with.
    UiHarness h({800, 600}, dark);
    const ThemePalette& p = palette(dark);
    const ui::Style& s = h.ctx.style();
    EXPECT_EQ(s.dark, dark);
    EXPECT_EQ(s.text_color, p.text);
    EXPECT_EQ(s.inactive.bg_fill, p.control_bg);
    EXPECT_EQ(s.hovered.bg_stroke, (ui::Stroke{1.0f, p.separator}));
    EXPECT_EQ(s.active.bg_stroke.color, p.accent_border);
    EXPECT_EQ(s.open.fg_stroke, (ui::Stroke{1.2f, p.accent_text}));
    EXPECT_EQ(s.window_stroke.color, dark ? ui::Color32::white_alpha(16) : ui::Color32::black_alpha(14));
    EXPECT_EQ(s.window_shadow, (ui::Shadow{{0, 8}, 28, 0, p.shadow}));
    EXPECT_EQ(s.popup_shadow, (ui::Shadow{{0, 2}, 14, 0, p.shadow}));
    EXPECT_EQ(s.panel_fill, p.toolbar);
    EXPECT_EQ(s.font(ui::TextStyle::Heading), ui::proportional(15));
    EXPECT_EQ(s.font(ui::TextStyle::Monospace), ui::monospace(12.5f));
    EXPECT_FLOAT_EQ(s.tooltip_delay, 0.35f);
    EXPECT_FLOAT_EQ(s.combo_height, 240.0f);

    const ImGuiStyle& g = ImGui::GetStyle();
    EXPECT_EQ(g.ItemSpacing.x, 8);
    EXPECT_EQ(g.ItemSpacing.y, 6);
    EXPECT_EQ(g.FramePadding.x, 10);
    EXPECT_EQ(g.FramePadding.y, 5);
    EXPECT_EQ(g.IndentSpacing, 14);
    EXPECT_EQ(g.FrameRounding, 6);
    EXPECT_EQ(g.WindowRounding, 12);
    EXPECT_EQ(g.PopupRounding, 8);
    EXPECT_EQ(g.ScrollbarSize, 10);
    EXPECT_EQ(g.GrabMinSize, 12);
    // ImGui keeps colours as floats, so they are packed back to 8 bits per channel before the
    // comparison.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(g.Colors[ImGuiCol_Text]), ui::to_imgui(p.text));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(g.Colors[ImGuiCol_WindowBg]), ui::to_imgui(p.toolbar));
    // Translucent colours reach ImGui in straight alpha.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(g.Colors[ImGuiCol_Border]),
              dark ? IM_COL32(255, 255, 255, 16) : IM_COL32(0, 0, 0, 14));
  }
}

TEST(ApplyTheme, FixesThePreferenceAndTellsTheWindow) {
  UiHarness h;
  std::vector<bool> sent;
  // Installed after the harness is built, so the list holds just the two calls below, in their
  // order.
  h.ctx.hooks().system_theme = [&](bool dark) { sent.push_back(dark); };
  apply_theme(h.ctx, false);
  apply_theme(h.ctx, true);
  EXPECT_EQ(sent, (std::vector<bool>{false, true}));
  EXPECT_EQ(h.ctx.theme_preference(), ui::ThemePreference::Dark);
  // The operating system's theme no longer changes the look.
  const ImGuiStyle before = ImGui::GetStyle();
  // Reports a light system while the preference is Dark; the toolkit's style and ImGui's must both
  // hold.
  h.ctx.set_system_dark(false);
  EXPECT_TRUE(h.ctx.style().dark);
  EXPECT_TRUE(same_bytes(ImGui::GetStyle(), before));
}

}  // namespace
}  // namespace corvane::theme
