// The series list of the workstation: one row per series of the main pane's study, and under the chosen
// series the list of its stacks, each choice handed back as the stack to load into a pane.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dicom/scan.h"
#include "theme/palette.h"
#include "ui/region.h"
#include "workstation/state.h"

namespace corvane::workstation {

// The series' non-reference stack indices, by phase number (no phase first), index order on a tie.
std::vector<std::uint64_t> series_display_stacks(const dicom::DicomSeries& series);
// "12 · Axial": the series number ("—" without one) and its label.
std::string series_row_label(const dicom::DicomSeries& series, bool english);
// "CT · 40 images" / "CT · 40 幅图像": the modality and the frames of the listed stacks.
std::string series_row_tooltip(const dicom::DicomSeries& series, std::span<const std::uint64_t> stacks,
                               bool english);

// The rows of the main pane's study for pane `k`; the stack chosen in this frame, if any.
std::optional<StackAddress> show_series_list(Workstation& workstation, ui::Region& region,
                                             const theme::ThemePalette& palette, bool english,
                                             std::uint64_t k);

// The stacks `stacks` of series (study, series_index) as choice rows, the pane's current one selected; a
// click on another sets `pick`.
void show_series_stacks_menu(std::span<const std::uint64_t> stacks, std::uint64_t study,
                             std::uint64_t series_index, const dicom::DicomSeries& series, bool english,
                             const theme::ThemePalette& palette, std::optional<StackAddress> current,
                             ui::Region& region, std::optional<StackAddress>& pick);

}  // namespace corvane::workstation
