// What the application has open: nothing, an ordinary picture, a whole slide or a DICOM study, each document
// owning its textures and GPU objects, which go when the document is replaced.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/texture_factory.h"
#include "app/tile_cache.h"
#include "dicom/scan.h"
#include "raster/raster_view.h"
#include "render/dicom_view.h"
#include "render/dicom_view_pipeline.h"
#include "source/events.h"
#include "workstation/state.h"

namespace corvane::app {

using workstation::StackAddress;

// An associated image's small picture with its size in pixels.
struct Thumbnail {
  TextureHandle texture;
  std::pair<std::uint32_t, std::uint32_t> size{0, 0};
};

struct SlideDocument {
  explicit SlideDocument(source::SlideInfo slide_info) : info(std::move(slide_info)) {}

  // The part of level 0 the central view showed last.
  std::optional<raster::ImageRect> visible_region;
  // Offset between the visible region's centre and the press on the overview navigator.
  std::pair<double, double> navigator_grab{0, 0};
  source::SlideInfo info;
  SlideTileCache tiles;
  // The associated image shown instead of the slide, with its size as the loader sent it.
  TextureHandle associated_texture;
  std::pair<std::uint32_t, std::uint32_t> associated_size{0, 0};
  std::vector<wsi::TileKey> last_tile_request;
  // None while the slide itself is shown.
  std::optional<std::string> associated_name;
  std::map<std::string, Thumbnail> thumbnails;
};

// What the workstation can do with a study's selected stack, worked out once per selection.
struct StudyModes {
  StackAddress stack;
  // The stack exists and holds images, not references.
  bool viewable = false;
  bool can_reconstruct = false;
  bool can_compare = false;
  // Its frames lie at more than one position, so they are slices.
  bool spatial = false;
};

struct StudyDocument {
  explicit StudyDocument(std::shared_ptr<const dicom::DicomScan> scan) : index(std::move(scan)) {}

  // The frame whose texture is ready.
  std::optional<std::uint64_t> frame_shown;
  // "DICOM RGB", for a colour frame.
  TextureHandle rgb_texture;
  std::shared_ptr<const dicom::DicomScan> index;
  StackAddress selection;
  std::uint64_t frame = 0;
  std::shared_ptr<const dicom::GrayFrame> gray_frame;
  std::optional<render::FrameGpuState> gpu_frame;
  render::VoiWindow window;
  // The modes of `modes->stack`; worked out again when the selection moves elsewhere.
  std::optional<StudyModes> modes;
  // Touchpad remainder of frame stepping.
  float wheel_accumulator = 0;
  bool invert = false;
};

// Nothing open, or an open request in flight.
struct EmptyDocument {};

using OpenDocument = std::variant<raster::RasterDocument, EmptyDocument, SlideDocument, StudyDocument>;

// Drops the shown frame: its textures, GPU objects and grey samples.
void clear_study_frame(StudyDocument& study);

// True when the document is a study whose selected stack holds reference images.
bool shows_reference_stack(const OpenDocument& document);

}  // namespace corvane::app
