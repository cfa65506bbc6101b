// Reading and applying the workstation's keyboard shortcuts.
#include "workstation/keys.h"

#include <algorithm>

#include "workstation/navigation.h"

namespace corvane::workstation {
namespace {

// One frame's key presses are folded into flags, and the flags then change the tool, the view, the
// zoom and the slice. A press only sets a flag, so repeats within a frame count once. Zoom acts on
// the 3D view's own factor or on a single pane, within limits, and in Compare mode
// sync_linked_panes carries zoom and reset to the other panes. Slice keys move the cursor through
// go_to_slice.
void zoom_by(Workstation& workstation, float factor) {
  if (workstation.mode == WorkstationMode::ThreeD) {
    workstation.zoom_3d = std::clamp(workstation.zoom_3d * factor, 0.25f, 8.0f);
    return;
  }
  const bool compare = workstation.mode == WorkstationMode::Compare;
  if (WorkstationPane* pane = compare ? pane_at(workstation, workstation.active_pane) : &workstation.main) {
    pane->zoom = std::clamp(pane->zoom * factor, 0.2f, 16.0f);
  }
  if (compare) {
    sync_linked_panes(workstation, workstation.active_pane);
  }
}

}  // namespace

WorkstationKeys read_workstation_keys(std::span<const KeyPress> presses) {
  WorkstationKeys keys;
  for (const KeyPress& press : presses) {
    const bool plain = !press.modifiers.alt && !press.modifiers.command;
    switch (press.key) {
      case Key::V:
        keys.tool_locate |= plain;
        break;
      case Key::D:
        keys.tool_length |= plain;
        break;
      case Key::E:
        keys.tool_ellipse |= plain;
        break;
      case Key::F:
        keys.reset |= plain;
        break;
      case Key::Plus:
      case Key::Equals:
        keys.zoom_in |= plain;
        break;
      case Key::Minus:
        keys.zoom_out |= plain;
        break;
      case Key::PageDown:
      case Key::ArrowDown:
        keys.next_slice = true;
        break;
      case Key::PageUp:
      case Key::ArrowUp:
        keys.previous_slice = true;
        break;
      case Key::Other:
        break;
    }
  }
  return keys;
}

void handle_workstation_keys(Workstation& workstation, const WorkstationKeys& keys) {
  if (workstation.mode == WorkstationMode::ThreeD) {
    if (keys.reset) {
      workstation.clip = 0;
      workstation.yaw = -0.4f;
      workstation.pitch = 0.1f;
      workstation.zoom_3d = 1;
    }
  } else {
    // When several tool keys arrive in one frame, ellipse beats length and length beats locate,
    // whatever the order of the presses.
    if (keys.tool_ellipse) {
      workstation.tool = MeasureTool::EllipseRoi;
    } else if (keys.tool_length) {
      workstation.tool = MeasureTool::Length;
    } else if (keys.tool_locate) {
      workstation.tool = MeasureTool::Locate;
    }
    if (keys.reset) {
      const auto reset = [](WorkstationPane& pane) {
        pane.zoom = 1;
        pane.pan = {};
      };
      reset(workstation.main);
      for (auto& slot : workstation.comparison_panes) {
        if (slot) {
          reset(*slot);
        }
      }
      // Linked panes may need different pans to show the same place, so the zeroed pans are linked
      // again from the main pane.
      if (workstation.mode == WorkstationMode::Compare) {
        sync_linked_panes(workstation, 0);
      } else {
        workstation.rotation = 0;
        workstation.tilt = 0;
      }
    }
  }
  if (keys.zoom_in) {
    zoom_by(workstation, 1.25f);
  }
  // 1.25 times 0.8 is 1, so both keys together cancel out, except at a limit: a pane at 16 stays
  // at 16, then drops to 12.8.
  if (keys.zoom_out) {
    zoom_by(workstation, 0.8f);
  }
  if (keys.next_slice) {
    if (const auto current = current_slice_index(workstation);
        current && current->index + 1 < current->count) {
      go_to_slice(workstation, current->index + 1);
    }
  }
  if (keys.previous_slice) {
    // The index is unsigned, so slice 0 must be excluded before subtracting. It is read again
    // because the next-slice key may just have moved the cursor.
    if (const auto current = current_slice_index(workstation); current && current->index >= 1) {
      go_to_slice(workstation, current->index - 1);
    }
  }
}

}  // namespace corvane::workstation
