// The display order of a stack's frames: along the plane normal when every frame has a parallel plane
// geometry (with the patient-direction markers of the image edges), else by the numbers the files carry.
#pragma once

#include <array>
#include <compare>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dicom/header.h"
#include "localized_text.h"

namespace corvane::dicom {

// Sorts one stack's frames in place (stably), writes the orientation markers when the order is geometric, and
// returns the label that names the order.
LocalizedText order_stack_frames(std::span<FrameRecord> frames);

// The order by file numbers, also the tie-break of the geometric order: in-stack position, instance number
// (absent before present), dimension index values, path component by component, frame number.
std::strong_ordering compare_stack_order(const FrameRecord& a, const FrameRecord& b);

// Ascending position along `normal` (IEEE total order, so only identical keys tie), then
// `compare_stack_order`. Both frames must have a geometry.
std::strong_ordering slice_position_order(const FrameRecord& a, const FrameRecord& b,
                                          const std::array<double, 3>& normal);

// The letters (R/L, A/P, F/H) of `sign` × `direction`, largest component first; empty when no component
// exceeds 0.05 in magnitude.
std::string orientation_marker(const std::array<double, 3>& direction, double sign);

// The (magnitude, letter) of each component above 0.05 in magnitude, in x, y, z order.
std::vector<std::pair<double, char>> orientation_letters(const std::array<double, 3>& direction, double sign);

}  // namespace corvane::dicom
