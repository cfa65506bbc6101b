// Installing the interface's fonts: the embedded Simplified Chinese font "Corvane Sans SC" first in the
// proportional family (it serves Latin text too) and last in the monospace family (Chinese only).
#pragma once

#include <span>

#include "ui/context.h"

namespace corvane::theme {

inline constexpr const char* cjk_font_name = "Corvane Sans SC";

// The embedded font's bytes (static, read-only, never copied).
std::span<const unsigned char> cjk_font_bytes();

void install_fonts(ui::Context& ctx);

}  // namespace corvane::theme
