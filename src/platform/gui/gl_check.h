// Checking OpenGL's error flags around object creation: errors left by earlier calls are cleared first, and
// the flag raised by the calls under test becomes an `Error` (out of memory told apart from the rest).
// Internal to the GPU layer.
#pragma once

#include "error.h"

namespace corvane::platform::gui {

// Clears every pending error flag.
void clear_gl_errors();
// Nothing when no flag is set; otherwise the first flag as an `Error` (the other flags are cleared).
Result<void> check_gl_errors();

}  // namespace corvane::platform::gui
