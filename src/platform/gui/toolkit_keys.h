// The toolkit's key map in the window system's key codes (letters and digits are their ASCII capitals and
// digits), so frames run without a window index `io.KeysDown` exactly as the window's frames do.
#pragma once

#include <imgui.h>

namespace corvane::platform::gui {

void map_toolkit_keys(ImGuiIO& io);

}  // namespace corvane::platform::gui
