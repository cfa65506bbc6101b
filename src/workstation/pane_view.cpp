// The workstation's panes in the central panel: layout, per-pane view and image, overlays, comparison
// badges and close buttons, the main pane's message, the reconstruction notice and the transient notice.
#include "workstation/pane_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "localized_text.h"
#include "numeric.h"
#include "render/toast.h"
#include "theme/buttons.h"
#include "theme/icons.h"
#include "theme/text_helpers.h"
#include "theme/widget_common.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/text.h"
#include "workstation/geometry.h"
#include "workstation/jobs.h"
#include "workstation/pane_badge_popup.h"
#include "workstation/pane_input.h"
#include "workstation/reslice.h"
#include "workstation/series_choice.h"
#include "workstation/series_list.h"

namespace corvane::workstation {

namespace {

// Lays out the panes each frame, then handles and draws them cell by cell. From a cell's rectangle
// and plane axes comes one view that maps patient space to screen points, and pointer input, image
// parameters and overlays all use that same view. In comparison mode cell i shows pane i;
// otherwise every cell shows pane 0 in its own plane. Input runs before the drawing of its cell,
// while steps that remove or replace a pane wait until the loop or popup that shows it has ended.
constexpr float kGap = 4;
constexpr ui::Color32 kBlack = ui::Color32::rgb(0x000000);
constexpr ui::Color32 kLetterColor = ui::Color32::rgb(0xDCDCDC);
constexpr ui::Color32 kHintColor = ui::Color32::rgb(0x969696);
constexpr ui::FontId kBodyFont = ui::proportional(13);
constexpr ui::FontId kBadgeFont = ui::proportional(12.5f);

std::string error_text(const Error& error, bool english) {
  // The scope has to be alive while the text is built, since long_form takes no language of its
  // own.
  LanguageScope scope(language(english));
  return error.long_form();
}

// A wrapped text centred in `rect`.
void paint_centered_text(const ui::Painter& painter, ui::Rect rect, std::string_view text, ui::Color32 color,
                         float wrap_width) {
  const ui::TextLayout layout = ui::layout_text(painter.ctx(), text, kBodyFont, color, wrap_width);
  painter.text(rect.center() - layout.size * 0.5f, layout);
}

void paint_text_at(const ui::Painter& painter, ImVec2 top_left, std::string_view text, ui::FontId font,
                   ui::Color32 color) {
  painter.text(top_left, ui::layout_text(painter.ctx(), text, font, color));
}

const dicom::DicomSeries* series_of(const Workstation& workstation, StackAddress address) {
  // Null covers a missing index as well as a study or series out of range; the stack part of the
  // address is not checked here. The pointer leads into the index and must not outlive it.
  if (!workstation.index || address.study >= workstation.index->studies.size()) {
    return nullptr;
  }
  const auto& study = workstation.index->studies[address.study];
  return address.series < study.series.size() ? &study.series[address.series] : nullptr;
}

// The view label outside comparison mode.
std::string view_label(const Workstation& workstation, const WorkstationPane& pane, const PlaneAxes& axes,
                       std::uint64_t cell, bool english) {
  // Camera and native planes are told apart before the cell number is looked at, because the
  // number names a plane only when the volume is resliced.
  if (axes.camera) {
    return std::string(pick(english, "三维", "3D"));
  }
  if (axes.native) {
    const dicom::DicomSeries* series = series_of(workstation, pane.stack);
    return series ? std::string(series->label.display_in(language(english))) : std::string();
  }
  switch (cell) {
    case 0:
      return std::string(pick(english, "轴位", "Axial"));
    case 1:
      return std::string(pick(english, "冠状位", "Coronal"));
    default:
      return std::string(pick(english, "矢状位", "Sagittal"));
  }
}

void paint_letters(const ui::Painter& painter, const PaneView& view) {
  const ui::Rect& r = view.rect;
  const ui::FontId font = ui::monospace(12);
  const auto centred = [&](ImVec2 at, char letter) {
    const ui::TextLayout layout = ui::layout_text(painter.ctx(), std::string(1, letter), font, kLetterColor);
    painter.text(at - layout.size * 0.5f, layout);
  };
  // The letters stand at the top and left edges although the axes point down and right:
  // orientation_letter names the side its direction comes from.
  centred({r.center().x, r.min.y + 12}, orientation_letter(view.vertical));
  centred({r.min.x + 9, r.center().y}, orientation_letter(view.horizontal));
}

void paint_crosshair(const ui::Painter& painter, const PaneView& view, Vec3 cursor,
                     const theme::ThemePalette& palette) {
  const ImVec2 c = pane_screen_point(view, cursor);
  const ui::Rect& r = view.rect;
  const ui::Stroke stroke{1, ui::faded(palette.annotation_text, 0.7f)};
  // Each arm stops 4 points short of the cursor so that the spot itself stays visible. The arms
  // run to the pane's edges, and a cursor panned out of sight is left to the painter's clip.
  painter.line({r.min.x, c.y}, {c.x - 4, c.y}, stroke);
  painter.line({c.x + 4, c.y}, {r.max.x, c.y}, stroke);
  painter.line({c.x, r.min.y}, {c.x, c.y - 4}, stroke);
  painter.line({c.x, c.y + 4}, {c.x, r.max.y}, stroke);
}

// Holds references for the length of one show_workstation call, which builds it; it must not be
// stored.
struct CellContext {
  Workstation& workstation;
  ui::Region& area;
  const theme::ThemePalette& palette;
  bool english;
  bool wheel_zooms;
};

// The view, input, image and overlays of a pane with a volume.
void show_pane_with_volume(const CellContext& c, WorkstationPane& pane, std::uint64_t k, std::uint64_t cell,
                           ui::Rect rect, const ui::Painter& painter) {
  Workstation& workstation = c.workstation;
  const DicomVolume& volume = *pane.volume->volume;
  const PlaneAxes axes = plane_axes(plane_settings(workstation), cell, volume.geometry);
  const PaneView view = make_pane_view(workstation, pane, rect, axes);
  const float spacing = pane_slice_spacing(volume.geometry, axes);

  ui::Context& ctx = c.area.ctx();
  const ui::Response response =
      c.area.interact(rect, c.area.make_id("workstation", cell), ui::Sense::click_and_drag());
  const PaneInputResult input = handle_pane_input(
      workstation, pane,
      {.cell = cell, .view = view, .axes = axes, .spacing = spacing, .wheel_zooms = c.wheel_zooms}, response,
      ctx);

  if (const auto* renderer = dynamic_cast<const ResliceRenderer*>(workstation.renderer.get());
      renderer != nullptr && pane.volume->gpu && painter.clip().positive()) {
    ImDrawList& list = *painter.draw_list();
    list.PushClipRect(painter.clip().min, painter.clip().max, false);
    // A failed draw leaves the cell black; the overlays still show.
    (void)draw_reslice_view(*renderer, list, rect.min, rect.max, *pane.volume->gpu, cell,
                            pane_reslice_params(workstation, pane, view, axes, spacing));
    list.PopClipRect();
  }

  if (workstation.mode != WorkstationMode::Compare) {
    paint_text_at(painter, {rect.min.x + 10, rect.min.y + 8},
                  view_label(workstation, pane, axes, cell, c.english), kBodyFont, c.palette.annotation_text);
  }
  if (!axes.camera) {
    if (volume.geometry.valid) {
      paint_letters(painter, view);
    }
    if (!pane.outside_coverage && !axes.without_geometry) {
      paint_crosshair(painter, view, pane.cursor, c.palette);
    }
    std::string status = pane_status_text(workstation, pane, axes, c.english);
    if (!axes.without_geometry) {
      status += show_pane_measurement(painter, view, spacing, pane, c.english);
    }
    const ui::TextLayout line = ui::layout_text(ctx, status, kBodyFont, c.palette.overlay_text);
    painter.text({rect.min.x + 10, rect.max.y - 8 - line.height()}, line);
  }

  if (response.clicked_by[0] || response.clicked_by[1] || response.clicked_by[2] || response.drag_started ||
      input.changed || input.zoomed) {
    workstation.active_pane = cell;
  }
  if (input.changed) {
    pane.outside_coverage = false;
    if (workstation.mode == WorkstationMode::Compare) {
      sync_linked_panes(workstation, cell);
    }
  }
  if (input.picked) {
    set_workstation_mode(workstation, WorkstationMode::Mpr);
    workstation.tool = MeasureTool::Locate;
    workstation.active_pane = 0;
  }
  if (input.measurement_changed && k == 0) {
    cancel_phase_curve_job(workstation);
  }
}

// An empty slot or a pane still loading: a click makes it active, a text says why there is no image.
void show_pane_without_volume(const CellContext& c, const WorkstationPane* pane, std::uint64_t cell,
                              ui::Rect rect, const ui::Painter& painter) {
  const ui::Response response =
      c.area.interact(rect, c.area.make_id("workstation", cell), ui::Sense::clicks());
  if (response.clicked()) {
    c.workstation.active_pane = cell;
  }
  // A null pane is an empty slot. A pane that exists without a volume either failed, and shows its
  // error, or is still loading.
  if (pane == nullptr) {
    paint_centered_text(
        painter, rect,
        pick(c.english, "点击左上角或右侧栏选择对照序列", "Choose a series from the corner badge or sidebar"),
        kHintColor, 0);
    return;
  }
  const std::string text = pane->load_error
                               ? error_text(*pane->load_error, c.english)
                               : std::string(pick(c.english, "正在读取体数据…", "Loading volume…"));
  paint_centered_text(painter, rect, text, kLetterColor, std::max(rect.width() - 20, 20.0f));
}

// The badge over comparison pane k, with its series popup.
void show_pane_badge(const CellContext& c, std::uint64_t k, ui::Rect cell, const ui::Painter& painter) {
  const std::string text = pane_badge_text(c.workstation, k, c.english);
  // Of a cell 300 points wide the text gets 226. With 30 points of padding and the offset of 8 the
  // badge then ends at 264, clear of the close button that begins at 268. The floor of 60 takes
  // over in cells narrower than 134.
  const std::string fitted =
      theme::fit_text_middle(painter, text, kBadgeFont, std::max(cell.width() - 74, 60.0f));
  const float tw = ui::text_width(c.area.ctx(), fitted, kBadgeFont);
  const ui::Rect badge = ui::Rect::from_min_size(cell.min + ImVec2(8, 8), {tw + 30, 26});
  const ui::Response response = c.area.interact(badge, c.area.make_id("pane badge", k), ui::Sense::clicks());
  theme::show_pointing_hand(response);
  painter.rect_filled(badge, 6, ui::Color32::black_alpha(response.hovered ? 215 : 165));
  theme::paint_text_in_rect(painter, badge, badge.min.x + 10, fitted, kBadgeFont, c.palette.annotation_text);
  theme::paint_icon(painter, badge.max.x - 12, badge.center().y, theme::Icon::ChevronDown,
                    c.palette.annotation_text);

  std::optional<StackAddress> chosen;
  ui::PopupOptions options;
  options.min_width = 260;
  ui::popup_below(c.area, response, theme::attached_popup_id(response.id), options, [&](ui::Region& popup) {
    show_pane_badge_popup(chosen, popup, c.workstation, c.palette, c.english, k);
  });
  // Loading waits until the popup's body has run, so the pane does not change while the series
  // list is still being drawn from the workstation.
  if (chosen) {
    load_series_into_pane(c.workstation, k, *chosen);
    c.workstation.active_pane = k;
  }
  if (response.clicked()) {
    c.workstation.active_pane = k;
  }
}

// The close button of comparison pane k; true when it was clicked.
bool show_pane_close(const CellContext& c, std::uint64_t k, ui::Rect cell, const ui::Painter& painter) {
  const ui::Rect button = ui::Rect::from_min_size({cell.max.x - 32, cell.min.y + 8}, {24, 24});
  const ui::Response response = c.area.interact(button, c.area.make_id("pane close", k), ui::Sense::clicks());
  theme::show_pointing_hand(response);
  response.on_hover_text(pick(c.english, "关闭此视窗", "Close pane"));
  painter.rect_filled(button, 6, ui::Color32::black_alpha(response.hovered ? 215 : 150));
  theme::paint_icon(painter, button.center().x, button.center().y, theme::Icon::Close,
                    c.palette.overlay_text);
  // Only reports the click: erasing the pane here would shift the ones that show_workstation has
  // yet to visit.
  return response.clicked();
}

void show_main_pane_message(const CellContext& c, ui::Rect inner) {
  const WorkstationPane& main = c.workstation.main;
  const std::string text = main.load_error
                               ? error_text(*main.load_error, c.english)
                               : std::string(pick(c.english, "正在读取体数据…", "Loading volume…"));
  const ui::Color32 color = main.load_error ? c.palette.error : c.palette.text_secondary;
  ui::Region message(c.area.ctx(), c.area.make_id("workstation message"), inner,
                     ui::Layout::top_down(ui::Align::Center));
  message.set_clip_rect(c.area.clip_rect());
  const ui::TextLayout layout = ui::layout_text(c.area.ctx(), text, kBodyFont, color, inner.width());
  // Half of the spare height goes above the text, so 300 points of room and a text of 40 leave
  // 130. A text taller than the room starts at the top.
  message.add_space(std::max((inner.height() - layout.height()) * 0.5f, 0.0f));
  message.label(text, kBodyFont, color);
}

// The notice's offer for the main pane's stack, looked for again only when that stack changes.
std::optional<StackAddress> reconstruction_offer(Workstation& workstation) {
  if (!workstation.index) {
    return std::nullopt;
  }
  auto& kept = workstation.reconstruction_offer;
  if (!kept || kept->stack != workstation.main.stack) {
    kept = ReconstructionOffer{workstation.main.stack,
                               find_reconstructable_series(*workstation.index, workstation.main.stack)};
  }
  return kept->series;
}

void show_reconstruction_notice(const CellContext& c, ui::Rect inner, const Error& reason) {
  const float b = std::clamp(inner.width() - 48, 200.0f, 600.0f);
  const theme::ThemePalette& palette = c.palette;
  const ui::Frame frame{.inner_margin = {14, 14, 10, 10},
                        .rounding = 12,
                        .fill = palette.surface,
                        .stroke = {1, theme::card_outline(palette)},
                        .shadow = {.offset = {0, 2}, .blur = 14, .spread = 0, .color = palette.shadow}};
  const float content = b - 28;
  const std::optional<StackAddress> offer = reconstruction_offer(c.workstation);
  bool switch_clicked = false;
  ui::AreaOptions options;
  options.position = {inner.center().x, inner.min.y + 12};
  options.pivot = {0.5f, 0};
  options.max_width = content;
  options.min_width = content;
  ui::show_area(c.area.ctx(), "workstation reconstruction notice", options, &frame, [&](ui::Region& body) {
    body.label(pick(c.english, "无法三维重建，正在显示原始切面",
                    "Reconstruction unavailable; showing native slices"),
               kBodyFont, palette.text);
    const std::string full = error_text(reason, c.english);
    const ui::FontId small = ui::proportional(12);
    body.label(ui::shorten_end(body.ctx(), full, small, content), small, palette.text_secondary, false)
        .on_hover_text(full);
    if (!offer) {
      return;
    }
    const dicom::DicomSeries* series = series_of(c.workstation, *offer);
    const dicom::DicomStack* stack = find_stack(*c.workstation.index, *offer);
    if (series == nullptr || stack == nullptr) {
      return;
    }
    const std::string label =
        c.english ? fmt::format("Switch to {} ({} slices)", series->label.display_in(1), stack->frames.size())
                  : fmt::format("切换至 {}（{} 层）", series->label.display_in(0), stack->frames.size());
    switch_clicked =
        theme::toolbar_button(body, palette, theme::Icon::None, label, theme::ButtonKind::Primary, false)
            .clicked();
  });
  if (switch_clicked && offer) {
    load_series_into_pane(c.workstation, 0, *offer);
  }
}

void show_notice(const CellContext& c, ui::Rect inner) {
  const Notice notice = *c.workstation.notice;
  // The age is taken from the moment the notice was raised, not counted in frames, so it does not
  // depend on the frame rate. Once show_toast returns false the notice is dropped.
  const float age = std::chrono::duration<float>(Clock::now() - notice.raised).count();
  const std::string_view text =
      notice.kind == NoticeKind::Unlinked
          ? pick(c.english, "部分视窗缺少空间信息或切面方向不同，已改为独立浏览",
                 "Some panes lack a shared frame of reference or plane; browsing them independently")
          : pick(c.english, "当前序列无法三维重建，已切换到可重建的序列",
                 "This series cannot be reconstructed; switched to one that can");
  if (!render::show_toast(c.area.ctx(), c.palette, inner.center().x, inner.max.y - 16,
                          std::clamp(inner.width() - 120, 180.0f, 520.0f), text, age, c.palette.accent)) {
    c.workstation.notice.reset();
  }
}

}  // namespace

ImVec2 pane_screen_point(const PaneView& view, Vec3 point) {
  // An orthographic projection: the distance from the plane along `normal` is lost. At scale 2 a
  // point 10 units along `horizontal` lands 20 points right of the pane's centre.
  const Vec3 d = point - view.center;
  return view.rect.center() + ImVec2(dot(view.horizontal, d), dot(view.vertical, d)) * view.scale;
}

Vec3 pane_patient_point(const PaneView& view, ImVec2 point) {
  // The reverse of pane_screen_point for points on the view's plane. The result lies on the plane
  // through the view's centre, so a point off that plane does not come back from a round trip.
  const ImVec2 d = point - view.rect.center();
  return view.center + view.horizontal * (d.x / view.scale) + view.vertical * (d.y / view.scale);
}

PaneCount workstation_pane_count(const Workstation& workstation) {
  switch (workstation.mode) {
    case WorkstationMode::Compare: {
      // The main pane counts as one. Three panes are laid out in a grid of four, with the last
      // cell unused, so the pair here is {3, 4}; two panes give {2, 2}.
      const std::size_t n = 1 + workstation.comparison_panes.size();
      return {n, n == 3 ? 4 : n};
    }
    case WorkstationMode::Mpr:
    case WorkstationMode::ThreeD:
      break;
  }
  // A volume that cannot be reconstructed gets a single cell in both MPR and 3D mode, as there are
  // no other planes to show.
  if (workstation.main.volume && workstation.main.volume->volume->reconstruction_error) {
    return {1, 1};
  }
  return workstation.mode == WorkstationMode::Mpr ? PaneCount{3, 3} : PaneCount{1, 1};
}

std::vector<ui::Rect> pane_cell_rects(ui::Rect inner, std::size_t cells) {
  const float w = inner.width();
  const float h = inner.height();
  std::vector<ui::Rect> rects;
  if (cells == 0) {
    return rects;
  }
  // One large cell on the left and two stacked on the right, for a panel neither narrow nor very
  // wide. At 1000 by 600 the left cell is about 538 wide and the right ones are 298 high each.
  if (cells == 3 && w >= 650 && w < 2.65f * h) {
    const float lw = 0.54f * (w - kGap);
    const float rh = (h - kGap) / 2;
    const float rx = inner.min.x + lw + kGap;
    rects.push_back(ui::Rect::from_min_size(inner.min, {lw, h}));
    rects.push_back({{rx, inner.min.y}, {inner.max.x, inner.min.y + rh}});
    rects.push_back({{rx, inner.min.y + rh + kGap}, {inner.max.x, inner.min.y + rh + kGap + rh}});
    return rects;
  }
  if (cells == 4) {
    const ImVec2 size{(w - kGap) / 2, (h - kGap) / 2};
    for (std::size_t i = 0; i < 4; ++i) {
      // Cells fill row by row: index 2 gives column 0 and row 1, the lower left.
      const ImVec2 at{inner.min.x + static_cast<float>(i % 2) * (size.x + kGap),
                      inner.min.y + static_cast<float>(i / 2) * (size.y + kGap)};
      rects.push_back(ui::Rect::from_min_size(at, size));
    }
    return rects;
  }
  const float count = static_cast<float>(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    const float index = static_cast<float>(i);
    if (w < 650 && w < h) {
      const float step = (h + kGap) / count;
      rects.push_back(ui::Rect::from_min_size({inner.min.x, inner.min.y + index * step}, {w, step - kGap}));
    } else {
      // Adding one gap before dividing makes the last cell end at the edge: 1000 points for two
      // cells give a step of 502 and a width of 498, so the second runs from 502 to 1000. The
      // stacked branch above does the same with heights.
      const float step = (w + kGap) / count;
      rects.push_back(ui::Rect::from_min_size({inner.min.x + index * step, inner.min.y}, {step - kGap, h}));
    }
  }
  return rects;
}

PaneView make_pane_view(const Workstation& workstation, const WorkstationPane& pane, ui::Rect rect,
                        const PlaneAxes& axes) {
  const StackGeometry& g = pane.volume->volume->geometry;
  float extent_h = volume_extent_along(g, axes.horizontal);
  float extent_v = volume_extent_along(g, axes.vertical);
  // With linked zoom each comparison pane is fitted by the main volume's size instead of its own,
  // so equal zoom gives equal scale in cells of equal size, even when the volumes differ in
  // extent.
  if (workstation.mode == WorkstationMode::Compare && workstation.links.zoom && workstation.main.volume) {
    const StackGeometry& m = workstation.main.volume->volume->geometry;
    extent_h = volume_extent_along(m, normalize(m.row_axis));
    extent_v = volume_extent_along(m, normalize(m.column_axis));
  }
  const float zoom = axes.camera ? workstation.zoom_3d : pane.zoom;
  // The tighter direction decides, with 6 percent left as margin: an extent of 256 in a square
  // cell of 512 points gives 1.88 points per unit at zoom 1.
  const float scale = 0.94f * std::fmin(rect.width() / extent_h, rect.height() / extent_v) * zoom;
  const Vec3 c = volume_center(g);
  Vec3 center = c;
  if (!axes.camera) {
    const Vec3 n = axes.normal;
    const Vec3 h = axes.horizontal;
    const Vec3 v = axes.vertical;
    // The volume's centre is moved along the normal to the cursor's depth. The slice thus passes
    // through the cursor, while a cursor moving within the plane does not shift the image. Only
    // the in-plane part of the pan is added, as the MPR planes share one pan vector. The camera
    // stays on the volume's centre.
    const Vec3 on_plane = c + n * dot(n, pane.cursor - c);
    center = on_plane + h * dot(h, pane.pan) + v * dot(v, pane.pan);
  }
  return {rect, axes.horizontal, axes.vertical, axes.normal, center, scale};
}

float pane_slice_spacing(const StackGeometry& geometry, const PlaneAxes& axes) {
  if (axes.native) {
    return std::fabs(dot(geometry.slice_axis, axes.normal));
  }
  return slice_spacing_along(geometry, axes.normal);
}

ResliceParams pane_reslice_params(const Workstation& workstation, const WorkstationPane& pane,
                                  const PaneView& view, const PlaneAxes& axes, float spacing) {
  const DicomVolume& volume = *pane.volume->volume;
  const StackGeometry& g = volume.geometry;
  const Mat3& m = g.patient_to_voxel;
  // The matrix has no translation, so the volume's origin is subtracted from the centre first. The
  // directions below need no such step.
  const Vec3 origin = apply(m, view.center - g.origin);
  // Spans the full width of the pane in voxel space: 500 points at scale 2 are 250 patient units
  // before the matrix is applied. `down` does the same for the height.
  const Vec3 across = apply(m, view.horizontal * (view.rect.width() / view.scale));
  const Vec3 down = apply(m, view.vertical * (view.rect.height() / view.scale));
  const Vec3 ray = apply(m, view.normal);
  // A native plane keeps this mode, so the chosen projection has no effect on it.
  ResliceMode mode = ResliceMode::Mpr;
  if (axes.camera) {
    mode = workstation.surface ? ResliceMode::Surface : ResliceMode::Volume;
  } else if (!axes.native) {
    mode = static_cast<ResliceMode>(workstation.projection);
  }
  const float step =
      axes.camera ? camera_sampling_step(spacing) : plane_sampling_step(spacing, workstation.slab);
  ResliceParams params;
  params.origin = {origin.x, origin.y, origin.z, 0};
  params.horizontal = {across.x, across.y, across.z, length(apply(m, view.horizontal))};
  params.vertical = {down.x, down.y, down.z, length(apply(m, view.vertical))};
  params.ray = {ray.x, ray.y, ray.z, step};
  params.window = {pane.window.center, pane.window.width, workstation.threshold, 0};
  // The third value is the near offset that `pick` in pane_input.cpp also works out; if they
  // differed, a click would hit something other than what is drawn.
  params.draw = {static_cast<float>(mode), workstation.slab,
                 (workstation.clip - 0.5f) * volume_extent_along(g, view.normal), workstation.opacity};
  params.flags = {volume.invert ? 1.0f : 0.0f, 0, 0, reslice_voi_function(volume.default_window.function)};
  return params;
}

char orientation_letter(Vec3 direction) {
  const float ax = std::fabs(direction.x);
  const float ay = std::fabs(direction.y);
  const float az = std::fabs(direction.z);
  // The letter is that of the side the direction points away from. In DICOM patient axes x runs to
  // the left, y to the back and z to the head, so a screen right of +x puts R on the left edge.
  // The largest component decides; on a tie z goes before y and y before x.
  if (az >= ax && az >= ay) {
    return direction.z < 0 ? 'S' : 'I';
  }
  if (ay >= ax) {
    return direction.y < 0 ? 'P' : 'A';
  }
  return direction.x < 0 ? 'L' : 'R';
}

std::uint64_t native_slice_number(const StackGeometry& geometry, Vec3 point) {
  // Counts from one: a voxel z of 4.4 rounds to 4 and reads as slice 5, and a point before the
  // first slice reads as 1. The check below keeps the largest value from wrapping to 0.
  const float k = patient_to_voxel(geometry, point).z;
  const auto index = saturating_round<std::uint64_t>(std::max(k, 0.0f));
  return index == UINT64_MAX ? index : index + 1;
}

std::string pane_status_text(const Workstation& workstation, const WorkstationPane& pane,
                             const PlaneAxes& axes, bool english) {
  const DicomVolume& volume = *pane.volume->volume;
  std::string text;
  if (!axes.without_geometry) {
    // Missing calibration matters only while a measuring tool is chosen; with Locate the value
    // under the cursor is shown as usual. The messages exclude each other, in this order.
    if (!volume.geometry.calibrated && workstation.tool != MeasureTool::Locate) {
      text = pick(english, "缺少测量标定", "Missing measurement calibration");
    } else if (pane.outside_coverage) {
      text = pick(english, "超出对侧扫描范围", "Outside comparison coverage");
    } else {
      text = volume_value_text(volume, pane.cursor, english).value_or(std::string());
    }
  }
  if (axes.native) {
    // The slice number goes before whatever text was found, so a native pane without geometry
    // still shows it alone.
    text = fmt::format("{}/{}   {}", native_slice_number(volume.geometry, pane.cursor),
                       volume.geometry.slices, text);
  }
  if (workstation.mode == WorkstationMode::Compare && pane.no_shared_frame) {
    text += pick(english, " · 独立浏览", " · Unlinked");
  }
  return text;
}

std::string pane_badge_text(const Workstation& workstation, std::uint64_t k, bool english) {
  const WorkstationPane* pane = pane_at(workstation, k);
  if (pane == nullptr) {
    return std::string(pick(english, "选择对照序列", "Choose series"));
  }
  const dicom::DicomSeries* series = series_of(workstation, pane->stack);
  if (series == nullptr) {
    return {};
  }
  std::string text = series_row_label(*series, english);
  // The stack is named only when the series has several, and its number is checked since series_of
  // does not do so.
  if (series->stacks.size() > 1 && pane->stack.stack < series->stacks.size()) {
    text += fmt::format(" · {}", series->stacks[pane->stack.stack].label.display_in(language(english)));
  }
  return text;
}

void show_workstation(Workstation& workstation, ui::Region& area, const theme::ThemePalette& palette,
                      bool english, bool wheel_zooms) {
  const ui::Rect inner = area.allocate_space(area.available_size()).shrink(kGap);
  // A panel this small draws nothing at all, the notices included.
  if (inner.width() < 16 || inner.height() < 16) {
    return;
  }
  const CellContext c{workstation, area, palette, english, wheel_zooms};
  const bool compare = workstation.mode == WorkstationMode::Compare;
  // Outside comparison mode a missing main volume leaves one message for the whole panel.
  // Comparison mode still enters the loop, where each slot explains its own state and can be given
  // a series.
  if (!compare && !workstation.main.volume) {
    show_main_pane_message(c, inner);
  } else {
    const PaneCount count = workstation_pane_count(workstation);
    const std::vector<ui::Rect> cells = pane_cell_rects(inner, count.cells);
    std::optional<std::uint64_t> closing;
    for (std::size_t i = 0; i < count.panes && i < cells.size(); ++i) {
      const ui::Rect rect = cells[i];
      const std::uint64_t k = compare ? i : 0;
      const ui::Painter painter = area.painter().with_clip(rect);
      painter.rect_filled(rect, 4, kBlack);
      WorkstationPane* pane = pane_at(workstation, k);
      if (pane != nullptr && pane->volume) {
        show_pane_with_volume(c, *pane, k, i, rect, painter);
      } else {
        show_pane_without_volume(c, pane, i, rect, painter);
      }
      // Drawn after the pane's content so that the image does not cover it. A lone pane gets no
      // outline.
      if (count.panes >= 2 && i == workstation.active_pane) {
        painter.rect_stroke(rect, 4, {1, ui::faded(palette.accent, 0.75f)});
      }
      if (compare) {
        show_pane_badge(c, k, rect, painter);
        // The main pane has no close button, and neither does the last remaining comparison pane,
        // so closing cannot leave the main pane by itself.
        if (k >= 1 && workstation.comparison_panes.size() >= 2 && show_pane_close(c, k, rect, painter)) {
          closing = k;
        }
      }
    }
    // Pane k is entry k - 1 of the comparison panes. Erasing waits for the end of the loop because
    // it moves the later panes; the main pane then becomes active and the rest are linked to it
    // again.
    if (closing && *closing - 1 < workstation.comparison_panes.size()) {
      workstation.comparison_panes.erase(workstation.comparison_panes.begin() +
                                         static_cast<std::ptrdiff_t>(*closing - 1));
      workstation.active_pane = 0;
      sync_linked_panes(workstation, 0);
    }
    if (!compare && workstation.main.volume && workstation.main.volume->volume->reconstruction_error) {
      show_reconstruction_notice(c, inner, *workstation.main.volume->volume->reconstruction_error);
    }
  }
  if (workstation.notice) {
    show_notice(c, inner);
  }
}

}  // namespace corvane::workstation
