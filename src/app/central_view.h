// The central view: the open document shown, fitted, zoomed, panned, stepped and windowed with the pointer,
// the wheel and the pending zoom command, with its overlays; the start page while nothing is open.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/open_road.h"
#include "app/viewer_app.h"
#include "theme/palette.h"
#include "ui/region.h"

namespace corvane::app {

// A text in both languages.
struct TextPair {
  std::string_view chinese;
  std::string_view english;
  std::string_view in(bool english_flag) const { return english_flag ? english : chinese; }
};

// What an empty window shows, the first match winning: the drop hint while files are dragged over the
// window, the opening state while loading, the failed state after a failed open, else the start state.
struct EmptyViewState {
  TextPair title;
  TextPair subtitle;
  // The open buttons and the recent card.
  bool actions = false;
  bool drop_hint = false;
};
EmptyViewState empty_view_state(bool files_hovering, bool loading, bool failed);

// Runs in the central panel's area every frame. A file action chosen on the start page goes into `action`
// (replacing one there before) for the frame loop to dispatch; frames stepped by the wheel over a stack are
// added to `frame_steps` for the frame loop to step.
void show_central_panel(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette,
                        std::optional<FileAction>& action, std::int32_t& frame_steps);

}  // namespace corvane::app
