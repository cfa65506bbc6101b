// The shell's drop-on-receipt rule and the copy of a slide's description for the shell.
#include "source/events.h"

namespace corvane::source {

SlideInfo slide_info(const wsi::Slide& slide) {
  return SlideInfo{slide.microns_per_pixel, slide.format_name, slide.levels, slide.associated_images,
                   slide.has_icc};
}

namespace {

// View results: compared on both generations.
bool is_view_result(const LoaderEvent& event) {
  return std::holds_alternative<SlideTile>(event) || std::holds_alternative<StudyFrame>(event) ||
         std::holds_alternative<AssociatedImage>(event) || std::holds_alternative<StudyFrameFailed>(event) ||
         std::holds_alternative<RequestFailed>(event);
}

}  // namespace

bool shell_accepts(const RequestStamp& current, const LoaderMessage& message) {
  if (message.stamp.open_generation != current.open_generation) {
    return false;
  }
  return !is_view_result(message.event) || message.stamp.view_generation == current.view_generation;
}

}  // namespace corvane::source
