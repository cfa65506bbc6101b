// The uniform and screen placement of the DICOM frame view, and the embedded shader text per stage.
#include "render/dicom_view.h"

#include <algorithm>

#include "embedded.h"
#include "render/voi_window.h"

CORVANE_EMBEDDED(corvane_dicom_view_glsl);

namespace corvane::render {

std::optional<DicomViewPlacement> place_dicom_view(const ScreenRect& view, const ScreenRect& image,
                                                   const VoiWindow& window, const DicomLutRange& lut,
                                                   bool invert, bool srgb_target) {
  // Intersection of the view and the image. When they do not overlap, a minimum ends up at or
  // beyond its maximum, which the test below catches.
  const ScreenRect visible{{std::max(view.min.x, image.min.x), std::max(view.min.y, image.min.y)},
                           {std::min(view.max.x, image.max.x), std::min(view.max.y, image.max.y)}};
  // Written so that coordinates that are not numbers count as no area.
  if (!(image.min.x < image.max.x) || !(image.min.y < image.max.y) || !(visible.min.x < visible.max.x) ||
      !(visible.min.y < visible.max.y)) {
    return std::nullopt;
  }
  const float width = image.max.x - image.min.x;
  const float height = image.max.y - image.min.y;
  DicomViewParams params;
  // Fractions of the whole image, so the visible part keeps its scale when the view crops it. An
  // image spanning x 0 to 200 in a view from 50 to 150 gives u 0.25 to 0.75. The divisions are
  // sound because an image without area has already returned.
  params.image = {(visible.min.x - image.min.x) / width, (visible.min.y - image.min.y) / height,
                  (visible.max.x - image.min.x) / width, (visible.max.y - image.min.y) / height};
  params.center = window.center;
  params.width = window.width;
  params.first = lut.first;
  params.maximum = lut.maximum;
  params.entries = lut.entries;
  // The cast would turn `kNoVoiFunction` (−1) into 4294967295, hence the precondition that a
  // window has been chosen.
  params.voi_function = static_cast<std::uint32_t>(window.function);
  params.invert = invert ? 1 : 0;
  params.srgb_target = srgb_target ? 1 : 0;
  return DicomViewPlacement{visible, params};
}

std::string dicom_view_shader(ShaderStage stage) {
  const auto body = CORVANE_EMBEDDED_BYTES(corvane_dicom_view_glsl);
  // GLSL wants `#version` ahead of everything else, so the prefix comes first. Its define tells
  // the shared body which stage it is compiled for.
  std::string text = stage == ShaderStage::Vertex ? "#version 430 core\n#define CORVANE_VERTEX_STAGE\n"
                                                  : "#version 430 core\n#define CORVANE_FRAGMENT_STAGE\n";
  if (stage == ShaderStage::Fragment) {
    text += voi_window_glsl();
  }
  // Restarts line numbering, so compiler messages refer to lines of the embedded body and not to
  // the text put before it.
  text += "#line 1\n";
  text.append(body.begin(), body.end());
  return text;
}

}  // namespace corvane::render
