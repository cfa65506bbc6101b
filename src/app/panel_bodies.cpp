// The panels' bodies. The central one draws the open document fitted into the panel: a slide's overview
// (or the associated image shown instead), a DICOM frame windowed on the GPU or its colour texture.
#include "app/panel_bodies.h"

#include <algorithm>
#include <variant>

#include "render/dicom_view_pipeline.h"
#include "render/slide_tiles.h"
#include "workstation/state.h"

namespace corvane::app {

namespace {

render::ScreenRect screen_rect(const ui::Rect& rect) {
  return {{rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}};
}

void draw_slide(const ui::Painter& painter, const ui::Rect& view, const SlideDocument& slide) {
  if (slide.associated_name) {
    const auto fitted = fit_picture(view, slide.associated_size.first, slide.associated_size.second);
    if (fitted && slide.associated_texture) {
      painter.image(slide.associated_texture->toolkit_id(), *fitted);
    }
    return;
  }
  if (slide.info.levels.empty()) {
    return;
  }
  const auto fitted = fit_picture(view, slide.info.levels.front().width, slide.info.levels.front().height);
  if (!fitted) {
    return;
  }
  painter.rect_filled(*fitted, 0, render::kSlideBackground);
  if (slide.tiles.overview) {
    painter.image(slide.tiles.overview->toolkit_id(), *fitted);
  }
}

void draw_study(const ui::Painter& painter, const ui::Rect& view, const StudyDocument& study,
                const render::DicomViewPipeline* pipeline) {
  if (!study.frame_shown || !study.index) {
    return;
  }
  if (study.gray_frame && study.gpu_frame) {
    const auto fitted = fit_picture(view, study.gray_frame->columns, study.gray_frame->rows);
    if (fitted && pipeline != nullptr) {
      render::paint_dicom_view(*pipeline, *painter.draw_list(), screen_rect(view), screen_rect(*fitted),
                               *study.gpu_frame, study.window, study.invert);
    }
    return;
  }
  const dicom::DicomStack* stack = workstation::find_stack(*study.index, study.selection);
  if (!study.rgb_texture || stack == nullptr || *study.frame_shown >= stack->frames.size()) {
    return;
  }
  const dicom::FrameRecord& record = stack->frames[*study.frame_shown];
  if (const auto fitted = fit_picture(view, record.columns, record.rows)) {
    painter.image(study.rgb_texture->toolkit_id(), *fitted);
  }
}

}  // namespace

TopPanelChoice top_panel_body(ui::Region&, ViewerApp&, const theme::ThemePalette&) {
  return {};
}

void workstation_strip_body(ui::Region&, ViewerApp&, const theme::ThemePalette&) {}

void bottom_panel_body(ui::Region&, ViewerApp&, const theme::ThemePalette&) {}

SidePanelChoice properties_side_panel_body(ui::Region&, ViewerApp&, const theme::ThemePalette&) {
  return {};
}

void central_panel_body(ui::Region& area, ViewerApp& app, const theme::ThemePalette&,
                        std::optional<FileAction>&, std::int32_t&) {
  const ui::Rect view = area.max_rect();
  const ui::Painter painter = area.painter().with_clip(view);
  if (const auto* slide = std::get_if<SlideDocument>(&app.document)) {
    draw_slide(painter, view, *slide);
  } else if (const auto* study = std::get_if<StudyDocument>(&app.document)) {
    draw_study(painter, view, *study, app.gpu->dicom_view_pipeline());
  }
}

std::optional<ui::Rect> fit_picture(const ui::Rect& view, double width, double height) {
  const double view_width = view.width();
  const double view_height = view.height();
  // written so that sizes that are not numbers count as no area
  if (!(width > 0) || !(height > 0) || !(view_width > 0) || !(view_height > 0)) {
    return std::nullopt;
  }
  const double scale = std::min(view_width / width, view_height / height);
  const double fitted_width = width * scale;
  const double fitted_height = height * scale;
  const double left = view.min.x + (view_width - fitted_width) / 2;
  const double top = view.min.y + (view_height - fitted_height) / 2;
  return ui::Rect{{static_cast<float>(left), static_cast<float>(top)},
                  {static_cast<float>(left + fitted_width), static_cast<float>(top + fitted_height)}};
}

}  // namespace corvane::app
