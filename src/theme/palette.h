// The 24 named colours of each theme that every panel and widget draws with (premultiplied RGBA8), in
// their fixed order, and the two constant palettes.
#pragma once

#include "ui/color.h"

namespace corvane::theme {

using ui::Color32;

// Holds one theme's colours as a plain aggregate and supplies two compile-time instances, one dark
// and one light. palette() picks between them by reference, so callers pass a const ThemePalette&
// along and nothing is built at run time. Both instances use designated initializers, which must
// follow declaration order, so moving a member here means the same move in both lists.
struct ThemePalette {
  Color32 canvas;
  Color32 panel;
  Color32 toolbar;
  Color32 control_bg;
  Color32 surface;
  Color32 separator;
  Color32 border;
  Color32 border_strong;
  Color32 text;
  Color32 text_secondary;
  Color32 text_muted;
  Color32 hover_bg;
  Color32 pressed_bg;
  Color32 accent;
  Color32 accent_text;
  Color32 selected_bg;
  Color32 selected_hover_bg;
  Color32 accent_border;
  Color32 warning;
  Color32 error;
  Color32 annotation_bg;
  Color32 overlay_text;
  Color32 annotation_text;
  Color32 shadow;
  // Travels with the colours so that code given only a palette can still branch on the theme, as
  // card_outline() and the slider knob do.
  bool dark;

  // Compares member by member, `dark` included, so equal colours with a different flag still make
  // two palettes unequal.
  bool operator==(const ThemePalette&) const = default;
};

// The annotation background is given as premultiplied components: 12 at alpha 200 is a straight
// grey of about 15 (12 × 255 / 200).
inline constexpr ThemePalette dark_palette{
    .canvas = Color32::rgb(0x161616),
    .panel = Color32::rgb(0x222222),
    .toolbar = Color32::rgb(0x222222),
    .control_bg = Color32::rgb(0x303030),
    .surface = Color32::rgb(0x2C2C2C),
    .separator = Color32::rgb(0x343434),
    .border = Color32::rgb(0x484848),
    .border_strong = Color32::rgb(0x646464),
    .text = Color32::rgb(0xECECEC),
    .text_secondary = Color32::rgb(0xAAAAAA),
    .text_muted = Color32::rgb(0x7A7A7A),
    .hover_bg = Color32::rgb(0x363636),
    .pressed_bg = Color32::rgb(0x3E3E3E),
    .accent = Color32::rgb(0x10AA72),
    .accent_text = Color32::rgb(0x56D2A0),
    .selected_bg = Color32::rgb(0x1C3A2E),
    .selected_hover_bg = Color32::rgb(0x224637),
    .accent_border = Color32::rgb(0x2C7056),
    .warning = Color32::rgb(0xECB05C),
    .error = Color32::rgb(0xF48686),
    .annotation_bg = {12, 12, 12, 200},
    .overlay_text = Color32::rgb(0xF0F0F0),
    .annotation_text = Color32::rgb(0x6EDEB2),
    .shadow = Color32::black_alpha(120),
    .dark = true,
};

inline constexpr ThemePalette light_palette{
    .canvas = Color32::rgb(0xEAEAEA),
    .panel = Color32::rgb(0xF8F8F8),
    .toolbar = Color32::rgb(0xFFFFFF),
    .control_bg = Color32::rgb(0xF1F1F1),
    .surface = Color32::rgb(0xFFFFFF),
    .separator = Color32::rgb(0xE2E2E2),
    .border = Color32::rgb(0xCECECE),
    .border_strong = Color32::rgb(0xA0A0A0),
    .text = Color32::rgb(0x1C1C1C),
    .text_secondary = Color32::rgb(0x585858),
    .text_muted = Color32::rgb(0x8C8C8C),
    .hover_bg = Color32::rgb(0xF2F2F2),
    .pressed_bg = Color32::rgb(0xE6E6E6),
    .accent = Color32::rgb(0x009664),
    .accent_text = Color32::rgb(0x00704A),
    .selected_bg = Color32::rgb(0xE4F5ED),
    .selected_hover_bg = Color32::rgb(0xD8EFE4),
    .accent_border = Color32::rgb(0x80CCAC),
    .warning = Color32::rgb(0xBE6C14),
    .error = Color32::rgb(0xD03434),
    .annotation_bg = {16, 16, 16, 190},
    .overlay_text = Color32::rgb(0xF8F8F8),
    .annotation_text = Color32::rgb(0x6EDEB2),
    .shadow = Color32::black_alpha(28),
    .dark = false,
};

// The palette of the dark (true) or light theme.
constexpr const ThemePalette& palette(bool dark) {
  // Both operands are constants of the same type, so the result refers to one of them directly and
  // stays valid for the whole program.
  return dark ? dark_palette : light_palette;
}

// The faint outline of floating cards and windows: white over the dark theme, black over the light one.
constexpr Color32 card_outline(const ThemePalette& p) {
  // Alpha is out of 255, so white at 16 covers about 6 % and black at 14 about 5 %.
  return p.dark ? Color32::white_alpha(16) : Color32::black_alpha(14);
}

}  // namespace corvane::theme
