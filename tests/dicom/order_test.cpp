// Frame order: geometric order along the normal with its labels and markers, the fallback to the numbers the
// files carry, and a real tilted series with uneven spacing.
#include "dicom/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dicom/toolkit.h"
#include "support/testdata.h"

namespace corvane::dicom {
namespace {

constexpr std::string_view patient_position = "Patient position";
constexpr std::string_view same_location = "Patient position (includes frames at the same location)";
constexpr std::string_view by_numbers =
    "Inconsistent or missing geometry. Sorted by stack position, instance number, then frame number.";

using Vec = std::array<double, 3>;

// The default axes have the cross product (0, 0, 1), so z alone is the position along the normal.
// Cases can list plain z values and tilt a frame only by passing another row or column.
FrameRecord frame_at(double z, std::uint32_t frame = 0, Vec row = {1, 0, 0}, Vec column = {0, 1, 0}) {
  FrameRecord record;
  record.geometry = SliceGeometry{row, column, {0, 0, z}};
  record.frame = frame;
  return record;
}

// Reads each geometry unchecked, so it may be called only on frames that all carry one.
std::vector<double> positions(const std::vector<FrameRecord>& frames) {
  std::vector<double> out;
  for (const auto& f : frames) {
    out.push_back(f.geometry->position[2]);
  }
  return out;
}

// Passing the language number explicitly keeps the comparison with the fixed labels independent of
// any language setting elsewhere.
std::string english(const LocalizedText& text) {
  return std::string(text.display_in(1));
}

TEST(DicomOrderTest, OrdersAlongTheNormal) {
  struct Case {
    const char* name;
    std::vector<double> z;
    std::vector<double> ordered;
    std::string_view label;
  };
  // The 0.0005 and 0.002 cases bracket the distance up to which frames count as being at one
  // location. That tolerance affects only the label: 10.0005 is still sorted after 10.
  const Case cases[] = {
      {"one frame", {5}, {5}, patient_position},
      {"feet to head", {30, 10, 20}, {10, 20, 30}, patient_position},
      {"same position", {10, 10, 20}, {10, 10, 20}, same_location},
      {"0.0005 mm apart", {10.0005, 10, 20}, {10, 10.0005, 20}, same_location},
      {"0.002 mm apart", {10.002, 10, 20}, {10, 10.002, 20}, patient_position},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FrameRecord> frames;
    for (std::size_t i = 0; i < c.z.size(); ++i) {
      frames.push_back(frame_at(c.z[i], static_cast<std::uint32_t>(i)));
    }
    // The call sorts the vector in place and returns the label, so it must run before the
    // positions and markers are checked.
    EXPECT_EQ(english(order_stack_frames(frames)), c.label);
    EXPECT_EQ(positions(frames), c.ordered);
    for (const auto& f : frames) {
      EXPECT_EQ(f.orientation_markers, (OrientationMarkers{"R", "L", "A", "P"}));
    }
  }
  // Frames at one position keep the order of their numbers.
  std::vector<FrameRecord> twins = {frame_at(10, 1), frame_at(10, 0)};
  // The numbers go in as 1, 0, so a sort that merely kept the input order of equal positions would
  // fail here.
  order_stack_frames(twins);
  EXPECT_EQ(twins[0].frame, 0u);
}

TEST(DicomOrderTest, FallsBackToFileNumbers) {
  // A row turned by 1 degree has a dot product of about 0.99985 with (1, 0, 0), and one turned by
  // 1.2 degrees about 0.99978. The two cases thus hold the limit for parallel frames between those
  // values.
  const double tilt = [](double degrees) { return degrees * std::numbers::pi / 180; }(1.0);
  const double wide_tilt = 1.2 * std::numbers::pi / 180;
  struct Case {
    const char* name;
    std::vector<FrameRecord> frames;
    std::string_view label;
  };
  // Geometry stays unset here. Placed between two good frames, this record shows that a single gap
  // sends the whole set to the fallback.
  FrameRecord bare;
  bare.instance_number = 1;
  const Case cases[] = {
      {"one frame without geometry", {bare}, by_numbers},
      {"one frame without geometry among others", {frame_at(2, 0), bare, frame_at(1, 1)}, by_numbers},
      {"tilted by 1 degree",
       {frame_at(2, 0), frame_at(1, 1, {std::cos(tilt), std::sin(tilt), 0})},
       patient_position},
      {"tilted by 1.2 degrees",
       {frame_at(2, 0), frame_at(1, 1, {std::cos(wide_tilt), std::sin(wide_tilt), 0})},
       by_numbers},
      {"reference not of unit length", {frame_at(2, 0, {0.9998, 0, 0}, {0, 0.9998, 0})}, by_numbers},
      {"empty", {}, by_numbers},
  };
  // Taken by value because the sort changes the frames in place while the table is const.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(english(order_stack_frames(c.frames)), c.label);
    if (c.label == by_numbers) {
      for (const auto& f : c.frames) {
        EXPECT_FALSE(f.orientation_markers);
      }
    }
  }
}

TEST(DicomOrderTest, ComparesFileNumbers) {
  const auto a = std::make_shared<const std::filesystem::path>("study/a.dcm");
  const auto b = std::make_shared<const std::filesystem::path>("study/b.dcm");
  // Same path text in a separate allocation, so the cases using it fail if pointers are compared
  // instead of paths.
  const auto a_again = std::make_shared<const std::filesystem::path>("study/a.dcm");
  const auto record = [](std::optional<std::int32_t> in_stack, std::optional<std::int32_t> instance,
                         std::vector<std::int32_t> index, std::shared_ptr<const std::filesystem::path> path,
                         std::uint32_t frame) {
    FrameRecord r;
    r.in_stack_position = in_stack;
    r.instance_number = instance;
    r.dimension_index = std::move(index);
    r.path = std::move(path);
    r.frame = frame;
    return r;
  };
  struct Case {
    const char* name;
    FrameRecord first;
    FrameRecord second;
  };
  // Where a case gives the later keys different values, they point the other way. In the in-stack
  // case, position 1 against 2 must win although instance 9 against 1 and path b against a would
  // reverse the result. In the signed case, -1 read as unsigned would be 4294967295 and sort after
  // 0.
  const Case cases[] = {
      {"no in-stack position first", record({}, 9, {}, b, 0), record(1, 1, {}, a, 0)},
      {"in-stack position", record(1, 9, {}, b, 0), record(2, 1, {}, a, 0)},
      {"no instance number first", record(1, {}, {}, b, 0), record(1, 1, {}, a, 0)},
      {"instance number", record(1, 1, {}, b, 0), record(1, 2, {}, a, 0)},
      {"dimension index, signed", record(1, 1, {-1}, b, 0), record(1, 1, {0}, a, 0)},
      {"dimension index prefix", record(1, 1, {1}, b, 0), record(1, 1, {1, 0}, a, 0)},
      {"path", record(1, 1, {1}, a, 5), record(1, 1, {1}, b, 0)},
      {"path component prefix", record(1, 1, {1}, std::make_shared<const std::filesystem::path>("study"), 5),
       record(1, 1, {1}, a, 0)},
      {"frame within equal paths", record(1, 1, {1}, a, 0), record(1, 1, {1}, a_again, 1)},
  };
  for (const auto& c : cases) {
    // Checking both directions catches a comparison that answers "less" whichever way round it is
    // asked.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compare_stack_order(c.first, c.second), std::strong_ordering::less);
    EXPECT_EQ(compare_stack_order(c.second, c.first), std::strong_ordering::greater);
  }
  EXPECT_EQ(compare_stack_order(record(1, 1, {1}, a, 0), record(1, 1, {1}, a_again, 0)),
            std::strong_ordering::equal);
}

TEST(DicomOrderTest, KeysThatAreNotNumbersStillCompare) {
  // The key of this position along this normal is inf − inf; it still has its place in the order.
  const Vec normal = {1e308, 1e308, 0};
  FrameRecord not_a_number = frame_at(0, 0);
  not_a_number.geometry->position = {1e308, -1e308, 0};
  const FrameRecord zero = frame_at(0, 1);
  EXPECT_EQ(slice_position_order(not_a_number, not_a_number, normal), std::strong_ordering::equal);
  // Which side comes first is left open. Required are only that the two differ and that swapping
  // the arguments reverses the answer, since sorting needs a consistent order.
  const auto one_way = slice_position_order(zero, not_a_number, normal);
  EXPECT_NE(one_way, std::strong_ordering::equal);
  EXPECT_EQ(slice_position_order(not_a_number, zero, normal), 0 <=> one_way);
}

TEST(DicomOrderTest, NamesTheEdgesOfThePlane) {
  struct Case {
    Vec row;
    Vec column;
    OrientationMarkers markers;
  };
  // Markers run left, right, top, bottom. The row points towards the right edge, so row (1, 0, 0),
  // towards the patient's left, gives R on the left edge and L on the right.
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {"R", "L", "A", "P"}},
      {{1, 0, 0}, {0, 0, -1}, {"R", "L", "H", "F"}},
      {{0.7071, 0.7071, 0}, {0, 0, -1}, {"RA", "LP", "H", "F"}},
  };
  for (const auto& c : cases) {
    std::vector<FrameRecord> frames = {frame_at(0, 0, c.row, c.column)};
    order_stack_frames(frames);
    EXPECT_EQ(frames[0].orientation_markers, c.markers);
  }
  // A component must exceed 0.05 to earn a letter: 0.04 is dropped here, 0.06 kept below, and
  // exactly 0.05 yields nothing. Letters go strongest first, hence "AL", and equal strengths keep
  // x, y, z order, as in "RAH" with the sign flipped.
  EXPECT_EQ(orientation_marker({0.04, 0.999, 0.03}, 1), "P");
  EXPECT_EQ(orientation_marker({0.06, -0.998, 0}, 1), "AL");
  EXPECT_EQ(orientation_marker({0.5, 0.5, -0.5}, -1), "RAH");
  EXPECT_EQ(orientation_marker({0.01, 0, 0.05}, 1), "");
  EXPECT_EQ(orientation_letters({-0.3, 0, 0.9}, 1),
            (std::vector<std::pair<double, char>>{{0.3, 'R'}, {0.9, 'H'}}));
}

TEST(DicomOrderTest, SortsATiltedSeriesAlongItsNormal) {
  initialize_dicom_toolkit();
  std::vector<FrameRecord> frames;
  // Directory iteration has no specified order, so the sorted result cannot come from the file
  // names.
  for (const auto& entry :
       std::filesystem::directory_iterator(corvane::testing::testdata("dicom/series/GE"))) {
    auto header = read_dicom_header(entry.path());
    ASSERT_TRUE(header) << entry.path() << ": " << header.error().long_form();
    for (auto& [key, records] : header->stacks) {
      frames.insert(frames.end(), records.begin(), records.end());
    }
  }
  // Fatal on mismatch, because the code below dereferences the first frame and takes the extremes
  // of the gaps, which must not be empty.
  ASSERT_EQ(frames.size(), 28u);
  EXPECT_EQ(english(order_stack_frames(frames)), patient_position);
  const auto& g = *frames.front().geometry;
  // Cross product of row and column, computed here so that the check does not rely on the sort's
  // own keys.
  const Vec normal = {g.row_cosines[1] * g.column_cosines[2] - g.row_cosines[2] * g.column_cosines[1],
                      g.row_cosines[2] * g.column_cosines[0] - g.row_cosines[0] * g.column_cosines[2],
                      g.row_cosines[0] * g.column_cosines[1] - g.row_cosines[1] * g.column_cosines[0]};
  // The gantry tilt shows in the column direction; the spacing between slices is not even.
  EXPECT_GT(std::abs(g.column_cosines[2]), 0.05);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const auto along = [&](const FrameRecord& f) {
      const auto& p = f.geometry->position;
      return (p[0] * normal[0] + p[1] * normal[1]) + p[2] * normal[2];
    };
    // Strictly positive gaps mean ascending order with no two slices at one position, which agrees
    // with the plain label expected above.
    gaps.push_back(along(frames[i]) - along(frames[i - 1]));
    EXPECT_GT(gaps.back(), 0);
  }
  EXPECT_GT(std::ranges::max(gaps) - std::ranges::min(gaps), 0.1);
  EXPECT_TRUE(frames.front().orientation_markers);
}

}  // namespace
}  // namespace corvane::dicom
