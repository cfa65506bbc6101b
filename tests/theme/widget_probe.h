// Reading back what widgets drew in the last toolkit frame: the colours of the solid vertices and the centre
// of the vertices of one colour.
#pragma once

#include <imgui.h>

#include <optional>
#include <set>

#include "ui/color.h"
#include "ui/geometry.h"

namespace corvane::theme::test {

// Colours of every vertex of the last frame's draw data (anti-aliasing fringes have their own, clear ones).
inline std::set<ImU32> colours_drawn() {
  std::set<ImU32> out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      out.insert(v.col);
    }
  }
  return out;
}

inline bool drew(ui::Color32 c) {
  return colours_drawn().contains(ui::to_imgui(c));
}

// The mean position of the vertices of colour `c` inside `within`.
inline std::optional<ImVec2> centre_of(ui::Color32 c, ui::Rect within) {
  const ImDrawData* data = ImGui::GetDrawData();
  const ImU32 col = ui::to_imgui(c);
  ImVec2 sum{0, 0};
  int n = 0;
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col == col && within.contains(v.pos)) {
        sum = sum + v.pos;
        ++n;
      }
    }
  }
  if (n == 0) {
    return std::nullopt;
  }
  return sum * (1.0f / static_cast<float>(n));
}

}  // namespace corvane::theme::test
