// Opening the workstation, switching its mode, showing another stack and loading a series into a pane.
#include "workstation/state.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "workstation/jobs.h"
#include "workstation/navigation.h"
#include "workstation/series_choice.h"

namespace corvane::workstation {
namespace {

// The requested stack, or the reconstructable stack of its study that replaces it.
StackAddress reconstructable_choice(const dicom::DicomScan& index, StackAddress requested) {
  const dicom::DicomStack* stack = find_stack(index, requested);
  // An address outside the index gives a null stack, which goes to the search just like a stack
  // that fails the geometry check. If the search finds nothing, the request comes back unchanged,
  // so callers learn of a replacement only by comparing the result with what they asked for.
  if (stack && validate_stack_geometry(*stack, 1, 1)) {
    return requested;
  }
  return find_reconstructable_series(index, requested).value_or(requested);
}

// Overwrites any notice already held, so the latest one wins.
void raise_notice(Workstation& workstation, NoticeKind kind) {
  workstation.notice = Notice{kind, Clock::now()};
}

}  // namespace

const dicom::DicomStack* find_stack(const dicom::DicomScan& index, StackAddress address) {
  return dicom::find_stack(index, address.study, address.series, address.stack);
}

JobServices program_job_services(std::shared_ptr<source::RepaintHandle> repaint) {
  JobServices services;
  services.repaint = std::move(repaint);
  services.frame_source = [] { return std::make_unique<DicomFrameSource>(); };
  // A thread the system refuses drops the body unrun, which closes its channel: the pane shows
  // "Worker stopped".
  services.start_thread = [](std::move_only_function<void()> body) {
    try {
      std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
    }
  };
  return services;
}

const WorkstationPane* pane_at(const Workstation& workstation, std::uint64_t k) {
  // Zero is handled first because k is unsigned and k - 1 would wrap. With two slots, k = 2 reads
  // slot 1 and k = 3 gives null.
  if (k == 0) {
    return &workstation.main;
  }
  if (k - 1 >= workstation.comparison_panes.size()) {
    return nullptr;
  }
  const auto& slot = workstation.comparison_panes[k - 1];
  return slot ? &*slot : nullptr;
}

WorkstationPane* pane_at(Workstation& workstation, std::uint64_t k) {
  // Casting const away is sound here because the workstation passed in is itself mutable.
  return const_cast<WorkstationPane*>(pane_at(std::as_const(workstation), k));
}

WorkstationPane* working_pane(Workstation& workstation) {
  if (workstation.mode == WorkstationMode::Compare) {
    // Null when the active comparison slot is empty, so callers must test the result.
    return pane_at(workstation, workstation.active_pane);
  }
  return &workstation.main;
}

Workstation open_workstation(std::shared_ptr<VolumeUploader> renderer, JobServices services,
                             std::shared_ptr<const dicom::DicomScan> index, StackAddress stack,
                             std::uint64_t frame_index) {
  // The index, renderer and services are all read here and in the next lines before being moved
  // into the workstation; moving one earlier would leave its later use with an empty object.
  const StackAddress chosen = reconstructable_choice(*index, stack);
  const std::uint64_t texture_limit = renderer->max_texture_side();
  Workstation workstation;
  workstation.main = spawn_volume_job(services, index, chosen, texture_limit);
  // The frame index counts slices of the requested stack, so it is dropped when another stack
  // replaces it.
  workstation.pending_slice = chosen == stack;
  workstation.pending_slice_index = frame_index;
  workstation.renderer = std::move(renderer);
  workstation.comparison_panes.resize(1);
  if (chosen != stack) {
    raise_notice(workstation, NoticeKind::SwitchedSeries);
  }
  workstation.index = std::move(index);
  // Remembers the request, not the replacement, so that showing the same stack again does not
  // repeat the notice.
  workstation.last_stack = stack;
  workstation.texture_limit = texture_limit;
  workstation.services = std::move(services);
  return workstation;
}

void set_workstation_mode(Workstation& workstation, WorkstationMode mode) {
  if (workstation.mode == mode) {
    return;
  }
  workstation.mode = mode;
  workstation.active_pane = 0;
  if (mode == WorkstationMode::Compare) {
    WorkstationPane& main = workstation.main;
    if (main.volume) {
      // The cursor is snapped before the sync so that linked panes follow the snapped position.
      if (const auto snapped = snap_to_slice(main.volume->volume->geometry, main.cursor)) {
        main.cursor = *snapped;
      }
    }
    sync_linked_panes(workstation, 0);
  }
}

void show_stack_in_workstation(Workstation& workstation, StackAddress stack, std::uint64_t frame_index,
                               WorkstationMode mode) {
  // Comparison shows the stack as asked, without a replacement. The test uses the mode being
  // entered, since the workstation's own mode changes only at the end.
  const StackAddress chosen =
      mode == WorkstationMode::Compare ? stack : reconstructable_choice(*workstation.index, stack);
  WorkstationPane& main = workstation.main;
  if (chosen != main.stack) {
    load_series_into_pane(workstation, 0, chosen);
    // Must follow the load, which clears pending_slice for the main pane.
    workstation.pending_slice = chosen == stack;
    workstation.pending_slice_index = frame_index;
    if (chosen != stack) {
      raise_notice(workstation, NoticeKind::SwitchedSeries);
    }
  } else if (chosen == stack) {
    // Without a volume there is no geometry to place the cursor in, so the index waits for the
    // build.
    if (!main.volume) {
      workstation.pending_slice = true;
      workstation.pending_slice_index = frame_index;
    } else if (const StackGeometry& g = main.volume->volume->geometry; g.valid && g.slices > 0) {
      const Vec3 voxel = patient_to_voxel(g, main.cursor);
      // Clamped to the last slice: frame 50 of a 40-slice stack gives k = 39. The in-plane voxel
      // position is kept.
      const auto k = static_cast<float>(std::min<std::uint64_t>(frame_index, g.slices - 1));
      main.cursor = voxel_to_patient(g, {voxel.x, voxel.y, k});
      // Needed when comparison mode is already on, because set_workstation_mode then returns early
      // without syncing.
      if (workstation.mode == WorkstationMode::Compare) {
        sync_linked_panes(workstation, 0);
      }
    }
  } else if (stack != workstation.last_stack) {
    // The replacement is already on screen, so only a request that differs from the last one
    // raises the notice.
    raise_notice(workstation, NoticeKind::SwitchedSeries);
  }
  workstation.last_stack = stack;
  set_workstation_mode(workstation, mode);
}

void load_series_into_pane(Workstation& workstation, std::uint64_t k, StackAddress stack) {
  if (k >= 1) {
    if (k - 1 < workstation.comparison_panes.size()) {
      workstation.comparison_panes[k - 1] =
          spawn_volume_job(workstation.services, workstation.index, stack, workstation.texture_limit);
    }
    return;
  }
  std::optional<PendingPosition> pending;
  // Read before the pane is replaced below. The cursor is carried over only if the old volume
  // names a frame of reference, without which its point could not be matched to the new one.
  if (const auto& volume = workstation.main.volume; volume && volume->volume->geometry.frame_of_reference) {
    pending = PendingPosition{workstation.main.cursor, volume->volume->geometry.frame_of_reference};
  }
  workstation.main =
      spawn_volume_job(workstation.services, workstation.index, stack, workstation.texture_limit);
  workstation.main.pending_position = std::move(pending);
  workstation.pending_slice = false;
  // The curve was measured on the main pane's previous series; loading a comparison slot returns
  // earlier and leaves it alone.
  cancel_phase_curve_job(workstation);
}

}  // namespace corvane::workstation
