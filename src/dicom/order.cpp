// Frame order within a stack and the orientation markers of the geometric order.
#include "dicom/order.h"

#include <algorithm>
#include <cmath>

namespace corvane::dicom {

namespace {

// Sort keys and the gap test in order_stack_frames both come from this function, so a position and
// a normal give one value wherever they are compared.
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

// Right-handed product: row (1,0,0) and column (0,1,0) give (0,0,1). The result is not normalised,
// so distances along it are true only for perpendicular unit cosines.
std::array<double, 3> cross(const std::array<double, 3>& r, const std::array<double, 3>& c) {
  return {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
}

// Absent values sort before present ones.
std::strong_ordering compare_optional(const std::optional<std::int32_t>& a,
                                      const std::optional<std::int32_t>& b) {
  if (a.has_value() != b.has_value()) {
    return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Past the test above both are present or both absent, so checking `a` alone makes both
  // dereferences valid.
  return a ? *a <=> *b : std::strong_ordering::equal;
}

// The identity test settles two nulls as well as a shared path, so in the next test exactly one
// side can be null, and it sorts first.
std::strong_ordering compare_paths(const std::filesystem::path* a, const std::filesystem::path* b) {
  if (a == b) {
    return std::strong_ordering::equal;
  }
  if (a == nullptr || b == nullptr) {
    return a == nullptr ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Comparing by component keeps a folder together: "a/1" comes before "a-b/1" because "a" is a
  // prefix of "a-b", while whole strings would put '-' before '/'.
  return std::lexicographical_compare_three_way(
      a->begin(), a->end(), b->begin(), b->end(),
      [](const std::filesystem::path& x, const std::filesystem::path& y) {
        // Compares raw code units, without locale or number awareness: "img10" sorts before
        // "img2".
        return x.native() <=> y.native();
      });
}

}  // namespace

// Each key decides only when all earlier keys tie, so file paths matter only for frames whose
// numbers are the same.
std::strong_ordering compare_stack_order(const FrameRecord& a, const FrameRecord& b) {
  if (const auto c = compare_optional(a.in_stack_position, b.in_stack_position); c != 0) {
    return c;
  }
  if (const auto c = compare_optional(a.instance_number, b.instance_number); c != 0) {
    return c;
  }
  if (const auto c = a.dimension_index <=> b.dimension_index; c != 0) {
    return c;
  }
  if (const auto c = compare_paths(a.path.get(), b.path.get()); c != 0) {
    return c;
  }
  // Frames of one multi-frame file share their path, so this is the key that finally separates
  // them.
  return a.frame <=> b.frame;
}

std::strong_ordering slice_position_order(const FrameRecord& a, const FrameRecord& b,
                                          const std::array<double, 3>& normal) {
  // The geometries are dereferenced untested; order_stack_frames gets here only after finding one
  // in every frame.
  const double key_a = dot(a.geometry->position, normal);
  const double key_b = dot(b.geometry->position, normal);
  // The built-in <=> on doubles is only a partial order. std::strong_order also places NaN, and
  // puts -0.0 before 0.0, which keeps the comparator valid for sorting.
  if (const auto c = std::strong_order(key_a, key_b); c != 0) {
    return c;
  }
  return compare_stack_order(a, b);
}

std::vector<std::pair<double, char>> orientation_letters(const std::array<double, 3>& direction,
                                                         double sign) {
  // Each pair holds the letter for the negative, then the positive end of a patient axis: x grows
  // towards the left, y towards the back, z towards the head.
  static constexpr std::array<std::pair<char, char>, 3> letters = {{{'R', 'L'}, {'A', 'P'}, {'F', 'H'}}};
  std::vector<std::pair<double, char>> out;
  for (std::size_t i = 0; i < 3; ++i) {
    const double magnitude = std::abs(direction[i]);
    if (magnitude > 0.05) {
      // For direction (0, -0.6, 0.8) and sign -1 the products are 0.6 and -0.8, giving (0.6, 'P')
      // and (0.8, 'F'); x is left out.
      out.emplace_back(magnitude, direction[i] * sign < 0 ? letters[i].first : letters[i].second);
    }
  }
  return out;
}

std::string orientation_marker(const std::array<double, 3>& direction, double sign) {
  auto letters = orientation_letters(direction, sign);
  // Stability keeps x, y, z order among equal magnitudes: (0.7071, 0.7071, 0) with sign 1 gives
  // "LP".
  std::ranges::stable_sort(letters, [](const auto& x, const auto& y) { return x.first > y.first; });
  std::string marker;
  for (const auto& [magnitude, letter] : letters) {
    marker.push_back(letter);
  }
  return marker;
}

LocalizedText order_stack_frames(std::span<FrameRecord> frames) {
  const auto by_file_numbers = [] {
    return LocalizedText::localized(
        "几何不完整或方向不一致，按堆栈位置、实例号和帧顺序浏览",
        "Inconsistent or missing geometry. Sorted by stack position, instance number, "
        "then frame number.");
  };
  // Must precede the front() call below, which is undefined on an empty span.
  if (frames.empty()) {
    return by_file_numbers();
  }

  // The first frame as the scan met it is the reference every plane is compared with.
  const std::optional<SliceGeometry> reference = frames.front().geometry;
  // For unit vectors 0.9998 is the cosine of about 1.1 degrees. A reversed axis gives about -1 and
  // fails, as does NaN. The reference is also tested against itself, so cosines well short of unit
  // length fail too.
  const bool geometric = reference && std::ranges::all_of(frames, [&](const FrameRecord& frame) {
                           return frame.geometry &&
                                  dot(frame.geometry->row_cosines, reference->row_cosines) > 0.9998 &&
                                  dot(frame.geometry->column_cosines, reference->column_cosines) > 0.9998;
                         });
  // One frame without a matching geometry sends the whole stack to the file-number order, and its
  // orientation markers are left untouched.
  if (!geometric) {
    std::ranges::stable_sort(
        frames, [](const FrameRecord& a, const FrameRecord& b) { return compare_stack_order(a, b) < 0; });
    return by_file_numbers();
  }

  // A single normal serves all frames, so that their keys are comparable. It comes from a copy of
  // the first geometry, which the sort below cannot move.
  const std::array<double, 3> normal = cross(reference->row_cosines, reference->column_cosines);
  std::ranges::stable_sort(frames, [&](const FrameRecord& a, const FrameRecord& b) {
    return slice_position_order(a, b, normal) < 0;
  });
  // Letters come from each frame's own cosines, negative end before positive, rows before columns:
  // row (1,0,0) and column (0,1,0) give "R", "L", "A", "P".
  for (FrameRecord& frame : frames) {
    const auto& g = *frame.geometry;
    frame.orientation_markers = OrientationMarkers{
        orientation_marker(g.row_cosines, -1.0), orientation_marker(g.row_cosines, 1.0),
        orientation_marker(g.column_cosines, -1.0), orientation_marker(g.column_cosines, 1.0)};
  }
  // Needs the sorted order: close positions are then neighbours, so adjacent pairs are enough.
  // Positions 0, 5 and 5.0004 have a last gap of 0.0004, which changes only the label; no frame is
  // dropped.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const double gap =
        dot(frames[i].geometry->position, normal) - dot(frames[i - 1].geometry->position, normal);
    if (std::abs(gap) < 0.001) {
      return LocalizedText::localized("空间投影，同位置保留全部帧",
                                      "Patient position (includes frames at the same location)");
    }
  }
  return LocalizedText::localized("空间投影（患者坐标）", "Patient position");
}

}  // namespace corvane::dicom
