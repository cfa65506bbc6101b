// The workstation's series rows with their tooltips and the stack rows of the chosen series.
#include "workstation/series_list.h"

#include <algorithm>

#include <fmt/format.h>

#include "localized_text.h"
#include "theme/rows.h"

namespace corvane::workstation {

namespace {

// The listed stacks of every series of `study`, sorted again only when the study changes.
const std::vector<std::vector<std::uint64_t>>& study_series_stacks(Workstation& workstation,
                                                                   std::uint64_t study) {
  auto& kept = workstation.series_stacks;
  if (!kept || kept->study != study) {
    kept = StudySeriesStacks{study, {}};
    for (const dicom::DicomSeries& series : workstation.index->studies[study].series) {
      kept->stacks.push_back(series_display_stacks(series));
    }
  }
  return kept->stacks;
}

}  // namespace

// Returns indices into series.stacks rather than stacks, so that callers can build a StackAddress
// from them.
std::vector<std::uint64_t> series_display_stacks(const dicom::DicomSeries& series) {
  std::vector<std::uint64_t> stacks;
  for (std::uint64_t n = 0; n < series.stacks.size(); ++n) {
    if (!series.stacks[n].reference) {
      stacks.push_back(n);
    }
  }
  // Stability keeps index order among equal phases: phases 2, none and 1 at indices 0, 1 and 2
  // come out as 1, 2, 0.
  std::ranges::stable_sort(stacks, [&](std::uint64_t a, std::uint64_t b) {
    return series.stacks[a].phase < series.stacks[b].phase;
  });
  return stacks;
}

std::string series_row_label(const dicom::DicomSeries& series, bool english) {
  const std::string number = series.series_number ? fmt::format("{}", *series.series_number) : "—";
  return fmt::format("{} · {}", number, series.label.display_in(language(english)));
}

std::string series_row_tooltip(const dicom::DicomSeries& series, std::span<const std::uint64_t> stacks,
                               bool english) {
  std::uint64_t frames = 0;
  // The entries are indices into this series' own stacks, so the list must come from the same
  // series.
  for (const std::uint64_t n : stacks) {
    frames += series.stacks[n].frames.size();
  }
  // A series without a modality leaves that part of the text empty.
  const std::string_view modality = series.modality ? std::string_view(*series.modality) : std::string_view();
  return english ? fmt::format("{} · {} images", modality, frames)
                 : fmt::format("{} · {} 幅图像", modality, frames);
}

std::optional<StackAddress> show_series_list(Workstation& workstation, ui::Region& region,
                                             const theme::ThemePalette& palette, bool english,
                                             std::uint64_t k) {
  std::optional<StackAddress> pick;
  if (!workstation.index) {
    return pick;
  }
  const WorkstationPane* pane = pane_at(workstation, k);
  const std::optional<StackAddress> current = pane ? std::optional(pane->stack) : std::nullopt;
  const std::uint64_t study_index = workstation.main.stack.study;
  if (study_index >= workstation.index->studies.size()) {
    return pick;
  }
  const dicom::DicomStudy& study = workstation.index->studies[study_index];
  const auto& listed = study_series_stacks(workstation, study_index);
  region.set_item_spacing_y(3);
  for (std::uint64_t i = 0; i < study.series.size(); ++i) {
    const dicom::DicomSeries& series = study.series[i];
    const std::vector<std::uint64_t>& stacks = listed[i];
    if (stacks.empty()) {
      continue;
    }
    const bool selected = current && current->series == i;
    const ui::Response row = theme::choice_row(region, palette, selected, series_row_label(series, english));
    row.on_hover_text(series_row_tooltip(series, stacks, english));
    if (row.clicked() && !selected) {
      pick = StackAddress{study_index, i, stacks.front()};
    }
    if (selected && series.stacks.size() >= 2) {
      region.indent([&](ui::Region& block) {
        show_series_stacks_menu(stacks, study_index, i, series, english, palette, current, block, pick);
      });
    }
  }
  return pick;
}

// Leaves pick untouched unless another stack is clicked, so a choice already made by the series
// rows survives.
void show_series_stacks_menu(std::span<const std::uint64_t> stacks, std::uint64_t study,
                             std::uint64_t series_index, const dicom::DicomSeries& series, bool english,
                             const theme::ThemePalette& palette, std::optional<StackAddress> current,
                             ui::Region& region, std::optional<StackAddress>& pick) {
  region.set_item_spacing_y(3);
  for (const std::uint64_t n : stacks) {
    const dicom::DicomStack& stack = series.stacks[n];
    // n is the stack's index in the series, not its row in the sorted list.
    const StackAddress address{study, series_index, n};
    // Compares study, series and stack through the whole address; an empty current matches no row.
    const bool selected = current == address;
    const std::string text =
        fmt::format("{} ({})", stack.label.display_in(language(english)), stack.frames.size());
    if (theme::choice_row(region, palette, selected, text).clicked() && !selected) {
      pick = address;
    }
  }
}

}  // namespace corvane::workstation
