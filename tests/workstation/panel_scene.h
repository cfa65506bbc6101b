// Workstation panels in headless toolkit frames: a workstation over hand-made stacks whose panes hold
// small volumes made here, frames of a panel body with a scripted pointer, and the rows a click can reach.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui_harness.h"
#include "workstation/stack_fixtures.h"
#include "workstation/state.h"
#include "workstation/workstation_fixtures.h"

namespace corvane::workstation::test {

// A pane of stack `address` showing a 4 × 4 × `slices` volume of value i + j + k with the given units and
// default window, its window set to that default and its cursor at the volume's first voxel; `valid` false
// makes it a stack shown as native slices.
inline WorkstationPane pane_with_volume(StackAddress address, std::uint64_t slices,
                                        std::optional<std::string> units = {}, PaneWindow window = {0, 1},
                                        bool valid = true) {
  DicomVolume volume = testing::made_volume(
      4, 4, slices,
      [](std::uint64_t i, std::uint64_t j, std::uint64_t k) { return static_cast<float>(i + j + k); });
  volume.units = std::move(units);
  volume.min = 0;
  volume.max = static_cast<float>(6 + slices - 1);
  volume.default_window = {dicom::VoiFunction::Linear, window.center, window.width};
  volume.geometry.valid = valid;
  WorkstationPane pane;
  pane.stack = address;
  pane.window = window;
  pane.volume = PaneVolume{std::make_shared<const DicomVolume>(std::move(volume)), nullptr};
  return pane;
}

// A workstation over one study whose series each hold one stack of `slices` frames, its main pane showing
// series 0 with a volume.
inline Workstation panel_workstation(std::size_t series_count, std::uint64_t slices, WorkstationMode mode) {
  std::vector<std::vector<dicom::DicomStack>> series(series_count);
  for (auto& stacks : series) {
    stacks.push_back(testing::even_stack(slices));
  }
  Workstation ws;
  ws.index = testing::made_index(std::move(series));
  ws.mode = mode;
  ws.main = pane_with_volume({0, 0, 0}, slices);
  return ws;
}

// Sets the workstation's comparison slots to the one pane given.
inline void set_comparison_pane(Workstation& ws, WorkstationPane pane) {
  ws.comparison_panes.clear();
  ws.comparison_panes.emplace_back(std::move(pane));
}

// Frames of one panel body filling a window of the given size.
struct PanelScene {
  explicit PanelScene(ImVec2 size = {288, 800}) : h(size), size(size) {}

  ui::test::UiHarness h;
  ImVec2 size;
  std::function<void(ui::Region&)> body;

  void frame() { h.scene(body); }
  void click(ImVec2 at) { h.click_scene(at, body); }
  // The top of each run of points down the line x = `x` over which the pointing hand shows.
  std::vector<float> hand_rows(float x) {
    return hand_runs([x](float t) { return ImVec2{x, t}; }, size.y);
  }
  // The left end of each such run along the line y = `y`.
  std::vector<float> hand_columns(float y) {
    return hand_runs([y](float t) { return ImVec2{t, y}; }, size.x);
  }

 private:
  std::vector<float> hand_runs(const std::function<ImVec2(float)>& at, float length) {
    std::vector<float> starts;
    bool inside = false;
    for (float t = 0; t < length; t += 2) {
      h.mouse = at(t);
      frame();
      const bool hand = h.ctx.wanted_cursor() == ui::CursorIcon::PointingHand;
      if (hand && !inside) {
        starts.push_back(t);
      }
      inside = hand;
    }
    h.mouse = {-1000, -1000};
    return starts;
  }
};

}  // namespace corvane::workstation::test
