// The loader's result events, each sent with the stamp of the request it answers, and the rule by which the
// shell drops events that a newer request has made stale.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dicom/pixels.h"
#include "dicom/scan.h"
#include "error.h"
#include "raster/raster.h"
#include "source/requests.h"
#include "wsi/model.h"

namespace corvane::source {

// A slide without its reader, as the shell sees it.
struct SlideInfo {
  std::optional<std::pair<double, double>> microns_per_pixel;
  std::string format_name;
  std::vector<wsi::SlideLevel> levels;
  std::vector<std::string> associated_images;
  bool has_icc = false;
};
SlideInfo slide_info(const wsi::Slide& slide);

struct ImageOpened {
  raster::RasterImage image;
};
struct SlideOpened {
  SlideInfo info;
};
struct StudyOpened {
  std::shared_ptr<const dicom::DicomScan> scan;
};
struct SlideOverview {
  Result<RgbaBuffer> overview;
};
struct SlideTile {
  wsi::TileKey key;
  Result<RgbaBuffer> tile;
};
// (study, series, stack, frame) indices of a frame of the open scan.
struct FrameIndex {
  std::uint64_t study = 0;
  std::uint64_t series = 0;
  std::uint64_t stack = 0;
  std::uint64_t frame = 0;
  bool operator==(const FrameIndex&) const = default;
};
struct StudyFrame {
  dicom::DecodedFrame frame;
  FrameIndex index;
};
struct AssociatedImage {
  std::string name;
  RgbaBuffer image;
};
struct AssociatedThumbnail {
  std::string name;
  RgbaBuffer image;
};
struct StudyFrameFailed {
  Error error;
  FrameIndex index;
};
struct RequestFailed {
  Error error;
};

using LoaderEvent = std::variant<ImageOpened, SlideOpened, StudyOpened, SlideOverview, SlideTile, StudyFrame,
                                 AssociatedImage, AssociatedThumbnail, StudyFrameFailed, RequestFailed>;

struct LoaderMessage {
  RequestStamp stamp;
  LoaderEvent event;
};

// Whether the shell applies an event that arrives while `current` is its stamp: every event of another open
// is dropped, and view results of another view request too; the opened document, its overview and thumbnails
// survive later view requests.
bool shell_accepts(const RequestStamp& current, const LoaderMessage& message);

}  // namespace corvane::source
