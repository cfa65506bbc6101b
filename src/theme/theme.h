// Applying a theme to the toolkit: the theme preference, the window's system theme, and the style built
// from the palette (widget states, frames, shadows, text styles, spacing, scroll bars, tooltip delay).
#pragma once

#include "ui/context.h"
#include "ui/style.h"

namespace corvane::theme {

// The toolkit style of the dark (true) or light theme, from the toolkit's default look of that theme.
ui::Style theme_style(bool dark);

// Applies the dark (true) or light theme to the toolkit context; applying it again gives the same look.
void apply_theme(ui::Context& ctx, bool dark);

}  // namespace corvane::theme
