// The busy strip: an accent segment, 28 % of the view's width, sweeping along the view's top edge once
// every 1.25 s while something loads.
#pragma once

#include <optional>
#include <utility>

namespace corvane::render {

// The segment's horizontal span within [left, right] at input time `seconds`; none while it lies wholly
// outside.
std::optional<std::pair<float, float>> busy_strip_span(double seconds, float left, float right);

}  // namespace corvane::render
