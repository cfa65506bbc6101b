// The central panel's content: the empty window's states with the start page, or the open document with the
// pointer and wheel input over it, the document drawn, and its overlays in their order.
#include "app/central_view.h"

#include "app/navigator.h"
#include "app/top_bar.h"

#include <algorithm>
#include <span>
#include <string_view>

#include <imgui.h>

#include "app/central_layout.h"
#include "app/raster_view_draw.h"
#include "app/shortcuts.h"
#include "app/slide_view.h"
#include "app/start_page.h"
#include "app/study_view.h"
#include "app/view_geometry.h"
#include "grid/grid_overlay.h"
#include "render/busy_strip.h"
#include "render/scale_bar.h"
#include "render/toast.h"
#include "theme/controls.h"
#include "ui/area.h"
#include "ui/color.h"
#include "ui/context.h"
#include "workstation/pane_view.h"

namespace corvane::app {

namespace {

// The dashed, tinted frame that invites a drop.
void paint_drop_hint(const ui::Painter& painter, ui::Rect view, const theme::ThemePalette& palette) {
  const ui::Rect r = view.shrink(16);
  // The fill comes first so that the dashes drawn afterwards stay visible on top of it.
  painter.rect_filled(r, 12, ui::faded(palette.selected_bg, 0.6f));
  const ui::Stroke stroke{1.5f, palette.accent};
  const ImVec2 top_right{r.max.x, r.min.y};
  const ImVec2 bottom_left{r.min.x, r.max.y};
  painter.dashed_line(r.min, top_right, stroke, 8, 6);
  painter.dashed_line(top_right, r.max, stroke, 8, 6);
  painter.dashed_line(r.max, bottom_left, stroke, 8, 6);
  painter.dashed_line(bottom_left, r.min, stroke, 8, 6);
}

void show_empty_view(ui::Region& area, ui::Rect view, const ui::Painter& painter, ViewerApp& app,
                     const theme::ThemePalette& palette, std::optional<FileAction>& action) {
  // With no document there is no image point under the pointer, so a position left from an earlier
  // document is dropped.
  app.hover_position.reset();
  const EmptyViewState state =
      empty_view_state(!area.ctx().input().hovered_files.empty(), app.loading, app.status.has_value());
  if (state.drop_hint) {
    paint_drop_hint(painter, view, palette);
  }
  // Stays empty in states without actions, so the box below gets no rows. Otherwise it refers
  // directly into the recent list, which must not change while the page is being drawn.
  std::span<const std::filesystem::path> entries;
  if (state.actions) {
    entries = std::span(app.recent).first(std::min(app.recent.size(), kStartRecentRows));
  }
  const ui::Rect box = start_box(view, state.actions, entries.size());
  ui::Region start(area.ctx(), area.make_id("start area"), box, ui::Layout::top_down(ui::Align::Center));
  // The box's height follows its rows and not the view, so in a low window it can be taller than
  // the view; the parent's clip stops it drawing outside the panel.
  start.set_clip_rect(area.clip_rect());
  if (auto chosen =
          show_start_page(start, entries, palette, app.loading, state.title.in(app.english),
                          state.subtitle.in(app.english), state.actions, app.english, box.width())) {
    // Assigned only when something was chosen, so an action already waiting from elsewhere in the
    // frame survives an idle start page.
    action = std::move(chosen);
  }
}

// The size of what the document shows; none when nothing can be fitted yet.
std::optional<ImageSize> document_image_size(const OpenDocument& document) {
  if (const auto* image = std::get_if<raster::RasterDocument>(&document)) {
    return image_size(image->image.image.width, image->image.image.height);
  }
  if (const auto* slide = std::get_if<SlideDocument>(&document)) {
    return slide_image_size(*slide);
  }
  if (const auto* study = std::get_if<StudyDocument>(&document)) {
    return study_image_size(*study);
  }
  return std::nullopt;
}

// The pending command, taken whatever happens; ActualSize is returned to be applied after the refit.
bool apply_view_command(ViewerApp& app, ui::Rect view, const std::optional<ImageSize>& image) {
  // The exchange clears the command before the image check, so one given while nothing can be
  // fitted is dropped and does not fire later on another document.
  const ViewCommand command = std::exchange(app.pending_view_command, ViewCommand::None);
  if (!image) {
    return false;
  }
  switch (command) {
    case ViewCommand::Fit:
      fit_view(app.view, view, *image);
      break;
    case ViewCommand::ZoomOut:
      // 0.8 and 1.25 are reciprocals, so a step out followed by a step in multiplies the zoom by
      // 1.
      zoom_view_about(app.view, 0.8, view.center(), view, *image);
      break;
    case ViewCommand::ZoomIn:
      zoom_view_about(app.view, 1.25, view.center(), view, *image);
      break;
    case ViewCommand::ActualSize:
      // Applying it here would be lost for a view still in fit mode, because the caller runs
      // fit_view after this function.
      return true;
    case ViewCommand::None:
      break;
  }
  return false;
}

// A main slide: the slide itself, not one of its associated images.
const SlideDocument* main_slide(const OpenDocument& document) {
  const auto* slide = std::get_if<SlideDocument>(&document);
  // Associated images fall out here, and with them the grid control, the scale bar and the
  // navigator, which all depend on this pointer.
  return slide != nullptr && !slide->associated_name ? slide : nullptr;
}

// The zoom bar, and for a main slide the grid control beside it with its preset menu. A clicked zoom segment
// becomes the pending command, applied in the next frame, which is asked for at once.
void show_view_bars(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette,
                    const CentralLayout& layout, const SlideDocument* slide) {
  if (!layout.bar_shown) {
    return;
  }
  const std::uint8_t segment =
      theme::zoom_control(area, palette, layout.zoom_slot, app.view.zoom * area.ctx().pixels_per_point(),
                          true, layout.compact, theme::zoom_texts(app.english));
  if (segment != theme::no_zoom_segment) {
    app.pending_view_command = static_cast<ViewCommand>(segment);
    area.ctx().request_repaint();
  }
  if (slide == nullptr) {
    return;
  }
  const bool calibrated = slide->info.microns_per_pixel.has_value();
  const std::string_view preset =
      calibrated ? grid::kPhysicalGridPresets[grid::grid_preset_index(app.physical_grid_preset)].label
                 : grid::kPixelGridPresets[grid::grid_preset_index(app.pixel_grid_preset)].label;
  const theme::GridControl grid = theme::grid_control(area, palette, layout.zoom_slot, layout.compact,
                                                      app.grid_shown, preset, theme::grid_texts(app.english));
  if (grid.toggle.clicked()) {
    app.grid_shown = !app.grid_shown;
  }
  if (grid.preset) {
    ui::popup_below(area, *grid.preset, grid.preset_popup, {.close_on_click_inside = true},
                    [&](ui::Region& menu) { show_grid_menu(menu, app, palette, calibrated); });
  }
}

void show_overlays(ui::Region& area, ui::Rect view, const ui::Painter& painter, ViewerApp& app,
                   const theme::ThemePalette& palette, const CentralLayout& layout, bool busy,
                   const std::optional<ImageSize>& image) {
  if (busy) {
    render::paint_busy_strip(painter, palette, view);
  }
  const SlideDocument* slide = main_slide(app.document);
  show_view_bars(area, app, palette, layout, slide);
  if (slide != nullptr && slide->info.microns_per_pixel) {
    const double microns_per_point = slide->info.microns_per_pixel->first / app.view.zoom;
    if (const auto bar = render::compute_scale_bar(microns_per_point, 108)) {
      if (scale_bar_fits(layout, view, bar->length)) {
        const ImVec2 anchor = scale_bar_anchor(view);
        render::paint_scale_bar(painter, palette, anchor.x, anchor.y, bar->length, bar->label);
      }
    }
  }
  if (slide != nullptr && image && navigator_fits(view)) {
    SlideDocument& shown = std::get<SlideDocument>(app.document);
    const ImTextureID overview = shown.tiles.overview ? shown.tiles.overview->toolkit_id() : nullptr;
    const ui::Frame frame = navigator_window_frame(palette);
    ui::AreaOptions options;
    options.position = navigator_position(view);
    options.min_width = kNavigatorWidth;
    options.max_width = kNavigatorWidth;
    ui::show_area(area.ctx(), "##corvane navigator", options, &frame, [&](ui::Region& window) {
      show_navigator_window(window, kNavigatorWidth, app.view, app.navigator_collapsed, palette, app.english,
                            NavigatorState{shown.visible_region, shown.navigator_grab}, overview,
                            shown.tiles.overview_failed, image->width, image->height);
    });
  }
  if (app.toast) {
    const ImVec2 anchor = toast_anchor(layout);
    const float age = std::chrono::duration<float>(Clock::now() - app.toast->shown).count();
    if (!render::show_toast(area.ctx(), palette, anchor.x, anchor.y, toast_max_width(view), app.toast->text,
                            age, palette.error)) {
      app.toast.reset();
    }
  }
}

void show_document_view(ui::Region& area, const ui::Response& response, const ui::Painter& painter,
                        ViewerApp& app, const theme::ThemePalette& palette, std::int32_t& frame_steps) {
  ui::Context& ctx = area.ctx();
  const ui::Rect view = response.rect;
  const std::optional<ImageSize> image = document_image_size(app.document);
  const bool actual_size = apply_view_command(app, view, image);

  const WheelInput wheel = read_wheel_input(ctx.input(), ctx.zoom_delta());
  auto* study = std::get_if<StudyDocument>(&app.document);
  const bool multi_frame = study != nullptr && study_is_multi_frame(*study);
  const CentralLayout layout = central_layout(view, image.has_value(), main_slide(app.document) != nullptr);
  const bool zooms = wheel_zooms(multi_frame, app.wheel_zoom_mode, wheel.modifiers.shift);
  const std::optional<ImVec2> pointer = ui::pointer_position();
  const bool wheel_applies = response.hovered && !pointer_over_bar(layout, pointer);

  if (image) {
    if (app.view.fit) {
      fit_view(app.view, view, *image);
    }
    if (actual_size) {
      show_actual_size(app.view, view, *image, ctx.pixels_per_point());
    }
    if (response.double_clicked) {
      fit_view(app.view, view, *image);
    }
    if (response.dragged_by(ui::PointerButton::Primary) || response.dragged_by(ui::PointerButton::Middle)) {
      pan_view(app.view, response.drag_delta, view, *image);
    }
    if (wheel_applies && (wheel.zoom != 1 || (wheel.delta != 0 && zooms))) {
      zoom_view_about(app.view, wheel_zoom_factor(wheel.zoom, wheel.delta), pointer.value_or(view.center()),
                      view, *image);
    }
  }
  if (response.hovered && pointer && image) {
    app.hover_position = image_point_at(app.view, view, *pointer);
  } else {
    app.hover_position.reset();
  }
  bool busy = app.loading && !(study != nullptr && app.playback.playing && study->frame_shown);

  if (auto* picture = std::get_if<raster::RasterDocument>(&app.document)) {
    if (app.gpu) {
      draw_raster_view(*picture, painter, response, app.view, view, app.english, *app.gpu);
    }
  } else if (auto* slide = std::get_if<SlideDocument>(&app.document)) {
    if (image) {
      std::optional<SlideGrid> grid;
      if (app.grid_shown) {
        grid = SlideGrid{grid::grid_preset_index(app.physical_grid_preset),
                         grid::grid_preset_index(app.pixel_grid_preset), app.hover_position, app.english};
      }
      const SlideDraw drawn = draw_slide(*slide, painter, app.view, view, *image, grid, app.loader.get());
      if (drawn.stamp) {
        app.stamp = *drawn.stamp;
      }
      busy = busy || drawn.busy;
    }
  } else if (study != nullptr) {
    if (multi_frame && wheel_applies && wheel.zoom == 1 && wheel.delta != 0 && !zooms) {
      frame_steps += wheel_frame_steps(study->wheel_accumulator, wheel);
    }
    if (image) {
      if (study->gray_frame && study->gpu_frame && study->window.function != render::kNoVoiFunction &&
          response.dragged_by(ui::PointerButton::Secondary)) {
        window_by_drag(study->window, *study->gray_frame, response.drag_delta);
      }
      const ui::Rect on_screen = image_rect_to_screen(app.view, view, 0, 0, image->width, image->height);
      draw_study_frame(*study, painter, view, on_screen, app.gpu ? app.gpu->dicom_view_pipeline() : nullptr,
                       palette.annotation_bg, palette.annotation_text,
                       layout.bar_shown ? std::optional(layout.zoom_slot) : std::nullopt);
    }
  }
  show_overlays(area, view, painter, app, palette, layout, busy, image);
}

}  // namespace

EmptyViewState empty_view_state(bool files_hovering, bool loading, bool failed) {
  // The order of the tests matters: files dragged in during a load show the drop hint, and a new
  // load hides the failure left by an earlier open.
  if (files_hovering) {
    return {{"松开以打开", "Release to open"},
            {"支持全片切片、DICOM 与常见图片", "Whole slides, DICOM and images"},
            false,
            true};
  }
  if (loading) {
    return {{"正在打开影像", "Opening image…"}, {"正在读取本地文件", "Reading local files…"}, false, false};
  }
  if (failed) {
    return {{"无法打开影像", "Couldn’t open image"},
            {"详情见窗口底部状态栏", "See the status bar for details."},
            true,
            false};
  }
  return {{"拖放影像到此处", "Drop an image here"},
          {"支持 JPEG、PNG、WebP、全片切片与 DICOM", "JPEG, PNG, WebP, whole slides and DICOM"},
          true,
          false};
}

void show_central_panel(ui::Region& area, ViewerApp& app, const theme::ThemePalette& palette,
                        std::optional<FileAction>& action, std::int32_t& frame_steps) {
  // Both the flag and the object are needed; with the flag set but no workstation, the ordinary
  // view is shown.
  if (app.workstation_shown && app.workstation) {
    // The workstation's panes take the whole area.
    workstation::show_workstation(*app.workstation, area, palette, app.english, app.wheel_zoom_mode);
    return;
  }
  const ui::Response response = area.allocate(area.available_size(), ui::Sense::click_and_drag());
  // A collapsed panel has no room to fit an image into. Leaving here also keeps a pending zoom
  // command for a later frame that has an area.
  if (!response.rect.positive()) {
    return;
  }
  // Clipping to the panel keeps a zoomed or panned image from painting over the neighbouring
  // panels.
  const ui::Painter painter = area.painter().with_clip(response.rect);
  if (std::holds_alternative<EmptyDocument>(app.document)) {
    show_empty_view(area, response.rect, painter, app, palette, action);
    return;
  }
  show_document_view(area, response, painter, app, palette, frame_steps);
}

}  // namespace corvane::app
