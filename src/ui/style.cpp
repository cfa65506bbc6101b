// The toolkit's default looks and their mapping onto ImGui's style.
#include "ui/style.h"

namespace corvane::ui {

namespace {

Color32 gray(std::uint8_t v) {
  return {v, v, v, 255};
}

ImVec4 with_opacity(Color32 c, float opacity) {
  return to_imgui_vec4(faded(c, opacity));
}

}  // namespace

Style default_style(bool dark) {
  Style s;
  s.dark = dark;
  const float stroke = 1.0f;
  if (dark) {
    // The values follow the field order of WidgetVisuals: fill, weak fill, background stroke,
    // foreground stroke, rounding, expansion. Reordering those fields would silently change the
    // looks wherever the types still match.
    s.noninteractive = {gray(27), gray(27), {stroke, gray(60)}, {stroke, gray(140)}, 2, 0};
    // A zero-width transparent stroke leaves a resting widget without an outline; the hovered and
    // active states bring one in.
    s.inactive = {gray(60), gray(60), {0, transparent}, {stroke, gray(180)}, 2, 0};
    s.hovered = {gray(70), gray(70), {stroke, gray(150)}, {1.5f, gray(240)}, 3, 1};
    s.active = {gray(55), gray(55), {stroke, white}, {2, white}, 2, 1};
    s.open = {gray(27), gray(45), {stroke, gray(60)}, {stroke, gray(210)}, 2, 0};
    s.selection_fill = Color32::rgb(0x00436A);
    s.selection_stroke = {stroke, Color32::rgb(0xC0DEFF)};
    s.hyperlink_color = Color32::rgb(0x5AAAFF);
    s.faint_bg_color = gray(5);
    s.extreme_bg_color = gray(10);
    s.code_bg_color = gray(64);
    s.warn_fg_color = Color32::rgb(0xFF8F00);
    s.error_fg_color = Color32::rgb(0xFF0000);
    s.window_fill = gray(27);
    s.window_stroke = {stroke, gray(60)};
    s.panel_fill = gray(27);
    // The order is offset, blur, spread, colour: moved 10 right and 20 down, blurred over 15
    // points, not grown. The light look keeps the same shape and lowers the alpha from 96 to 25.
    s.window_shadow = {{10, 20}, 15, 0, Color32::black_alpha(96)};
    s.popup_shadow = {{6, 10}, 8, 0, Color32::black_alpha(96)};
  } else {
    s.noninteractive = {gray(248), gray(248), {stroke, gray(190)}, {stroke, gray(80)}, 2, 0};
    s.inactive = {gray(230), gray(230), {0, transparent}, {stroke, gray(60)}, 2, 0};
    s.hovered = {gray(220), gray(220), {stroke, gray(105)}, {1.5f, Color32::rgb(0x000000)}, 3, 1};
    s.active = {gray(165), gray(165), {stroke, Color32::rgb(0x000000)}, {2, Color32::rgb(0x000000)}, 2, 1};
    s.open = {gray(220), gray(220), {stroke, gray(160)}, {stroke, Color32::rgb(0x000000)}, 2, 0};
    s.selection_fill = Color32::rgb(0x90D1FF);
    s.selection_stroke = {stroke, Color32::rgb(0x003C6E)};
    s.hyperlink_color = Color32::rgb(0x009BFF);
    s.faint_bg_color = gray(245);
    s.extreme_bg_color = gray(255);
    s.code_bg_color = gray(230);
    s.warn_fg_color = Color32::rgb(0xFF6400);
    s.error_fg_color = Color32::rgb(0xFF0000);
    s.window_fill = gray(248);
    s.window_stroke = {stroke, gray(190)};
    s.panel_fill = gray(248);
    s.window_shadow = {{10, 20}, 15, 0, Color32::black_alpha(25)};
    s.popup_shadow = {{6, 10}, 8, 0, Color32::black_alpha(25)};
  }
  // These two copy colours set in the branches above, so they have to come after them. The text
  // colour takes effect in to_imgui_style() only when `override_text_color` is set, which it is
  // not by default.
  s.text_cursor_color = s.selection_stroke.color;
  s.text_color = s.noninteractive.fg_stroke.color;
  // The order must match TextStyle, because Style::font() uses the enum value as the index: the
  // heading gets 18, body and button 12.5, small 9 and monospace 12.
  s.text_styles = {proportional(18), proportional(12.5f), proportional(12.5f), proportional(9),
                   monospace(12)};
  return s;
}

ImGuiStyle to_imgui_style(const Style& style) {
  ImGuiStyle s;
  // ImGui's matching palette comes first, so that colours not assigned below, such as those of
  // tabs, still suit a dark or light look.
  if (style.dark) {
    ImGui::StyleColorsDark(&s);
  } else {
    ImGui::StyleColorsLight(&s);
  }
  s.WindowRounding = style.window_rounding;
  s.WindowBorderSize = style.window_stroke.width;
  s.ChildRounding = 0;
  s.ChildBorderSize = 0;
  s.PopupRounding = style.menu_rounding;
  s.PopupBorderSize = style.window_stroke.width;
  s.FrameRounding = style.inactive.rounding;
  s.FrameBorderSize = 0;
  // ImGui limits a corner radius to about half the shape's side, so 8 makes a handle of the
  // default minimum length of 12 fully round.
  s.GrabRounding = style.circle_handles ? 8.0f : style.inactive.rounding;
  s.TabRounding = style.inactive.rounding;
  // ImGui has one padding for each axis, so only the left and top margins carry over; a different
  // right or bottom margin has no effect here.
  s.WindowPadding = ImVec2(style.menu_margin.left, style.menu_margin.top);
  s.FramePadding = style.button_padding;
  s.ItemSpacing = style.item_spacing;
  s.ItemInnerSpacing = ImVec2(style.item_spacing.x * 0.5f, style.item_spacing.y);
  s.IndentSpacing = style.indent;
  s.ScrollbarSize = style.scroll_bar_width;
  s.ScrollbarRounding = style.scroll_bar_width * 0.5f;
  s.GrabMinSize = style.scroll_handle_min_length;
  // ImGui's default minimum of 32 by 32 would enlarge smaller windows, such as a low panel. It
  // does not accept a minimum below 1.
  s.WindowMinSize = ImVec2(1, 1);
  // ImGui multiplies the alpha by this inside a disabled block, so its widgets in a disabled
  // Region::enabled_scope() are drawn at 60 percent.
  s.DisabledAlpha = 0.6f;

  // With the default dark style this picks gray 180 from the inactive state; turning the override
  // on would pick `text_color`, gray 140.
  const Color32 text = style.override_text_color ? style.text_color : style.inactive.fg_stroke.color;
  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = to_imgui_vec4(text);
  c[ImGuiCol_TextDisabled] = to_imgui_vec4(style.noninteractive.fg_stroke.color);
  // Ordinary windows take the panel fill because the panels are ImGui windows too; `window_fill`
  // goes to popups.
  c[ImGuiCol_WindowBg] = to_imgui_vec4(style.panel_fill);
  c[ImGuiCol_ChildBg] = to_imgui_vec4(transparent);
  c[ImGuiCol_PopupBg] = to_imgui_vec4(style.window_fill);
  c[ImGuiCol_Border] = to_imgui_vec4(style.window_stroke.color);
  c[ImGuiCol_BorderShadow] = to_imgui_vec4(transparent);
  c[ImGuiCol_FrameBg] = to_imgui_vec4(style.inactive.bg_fill);
  c[ImGuiCol_FrameBgHovered] = to_imgui_vec4(style.hovered.bg_fill);
  c[ImGuiCol_FrameBgActive] = to_imgui_vec4(style.active.bg_fill);
  c[ImGuiCol_TitleBg] = to_imgui_vec4(style.panel_fill);
  c[ImGuiCol_TitleBgActive] = to_imgui_vec4(style.panel_fill);
  c[ImGuiCol_TitleBgCollapsed] = to_imgui_vec4(style.panel_fill);
  c[ImGuiCol_MenuBarBg] = to_imgui_vec4(style.panel_fill);
  // ImGui's classic scroll bar in the theme's width, its handle in the foreground colour.
  const Color32 handle = style.inactive.fg_stroke.color;
  // Index 1 of the opacities serves the resting bar and index 2 the dragged handle. Hovering takes
  // the midpoint: with the defaults, the handle goes from 0.6 through 0.8 to 1.0. Index 0 is not
  // used, as this bar does not fade out.
  c[ImGuiCol_ScrollbarBg] = with_opacity(style.extreme_bg_color, style.scroll_bg_opacity[1]);
  c[ImGuiCol_ScrollbarGrab] = with_opacity(handle, style.scroll_handle_opacity[1]);
  c[ImGuiCol_ScrollbarGrabHovered] =
      with_opacity(handle, (style.scroll_handle_opacity[1] + style.scroll_handle_opacity[2]) * 0.5f);
  c[ImGuiCol_ScrollbarGrabActive] = with_opacity(handle, style.scroll_handle_opacity[2]);
  c[ImGuiCol_CheckMark] = to_imgui_vec4(style.inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrab] = to_imgui_vec4(style.inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrabActive] = to_imgui_vec4(style.active.fg_stroke.color);
  // Buttons take the weak fill and frames the full one, so a style can tell them apart, even
  // though both are equal in these states by default.
  c[ImGuiCol_Button] = to_imgui_vec4(style.inactive.weak_bg_fill);
  c[ImGuiCol_ButtonHovered] = to_imgui_vec4(style.hovered.weak_bg_fill);
  c[ImGuiCol_ButtonActive] = to_imgui_vec4(style.active.weak_bg_fill);
  // ImGui paints a selected row in the header colour, hence the selection fill here, while hovered
  // and pressed rows follow the widget states.
  c[ImGuiCol_Header] = to_imgui_vec4(style.selection_fill);
  c[ImGuiCol_HeaderHovered] = to_imgui_vec4(style.hovered.bg_fill);
  c[ImGuiCol_HeaderActive] = to_imgui_vec4(style.active.bg_fill);
  c[ImGuiCol_Separator] = to_imgui_vec4(style.noninteractive.bg_stroke.color);
  c[ImGuiCol_SeparatorHovered] = to_imgui_vec4(style.hovered.bg_stroke.color);
  c[ImGuiCol_SeparatorActive] = to_imgui_vec4(style.active.bg_stroke.color);
  // The grips are only made invisible; a window that can be resized still responds at its corners.
  c[ImGuiCol_ResizeGrip] = to_imgui_vec4(transparent);
  c[ImGuiCol_ResizeGripHovered] = to_imgui_vec4(transparent);
  c[ImGuiCol_ResizeGripActive] = to_imgui_vec4(transparent);
  c[ImGuiCol_TextSelectedBg] = to_imgui_vec4(style.selection_fill);
  c[ImGuiCol_DragDropTarget] = to_imgui_vec4(style.selection_stroke.color);
  c[ImGuiCol_NavHighlight] = to_imgui_vec4(style.selection_stroke.color);
  c[ImGuiCol_TableRowBg] = to_imgui_vec4(transparent);
  // Without striping the alternate rows are transparent, so a table that asks for row backgrounds
  // shows no stripes.
  c[ImGuiCol_TableRowBgAlt] = to_imgui_vec4(style.striped ? style.faint_bg_color : transparent);
  return s;
}

}  // namespace corvane::ui
