// Stack geometry: the validation checks in order, the patient/voxel map, slice snapping, whether a stack is
// spatial, and the point match between stacks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dicom/pixels_fixtures.h"
#include "workstation/geometry.h"
#include "workstation/stack_fixtures.h"

namespace corvane::workstation {
namespace {

using testing::axial_record;
using testing::axial_stack;
using testing::english;
using testing::even_stack;
using testing::shared_text;

// Builds small synthetic stacks and checks what the geometry functions accept and compute.
// validate_stack_geometry returns either a geometry or an error with a message; the tests of the
// voxel map and of slice snapping work on the geometry it returns. The tests for spatial stacks
// and for matching points pass the stacks directly, with no validation step of their own. The
// constants hold the messages that several refusal cases share.
constexpr const char* kInconsistent = "Inconsistent slice reference frame, orientation or spacing";
constexpr const char* kMissingGeometry = "Missing slice position or orientation";
constexpr const char* kOverlap = "Overlapping slice positions or invalid slice order";

// Each case spoils an otherwise usable stack, and the exact message shows which check refused it.
// Where a stack fails two checks, the message also fixes their order.
TEST(StackGeometryTest, RefusesIrregularStacksWithTheFirstFailedCheck) {
  struct Case {
    const char* name;
    std::function<dicom::DicomStack()> make;
    const char* message;
  };
  const Case cases[] = {
      {"reference",
       [] {
         auto s = even_stack(3);
         s.reference = true;
         return s;
       },
       "Reference images are available in the original view"},
      {"one frame", [] { return even_stack(1); }, "At least two slices are required"},
      {"first without geometry",
       [] {
         auto s = even_stack(3);
         s.frames[0].geometry.reset();
         // Spacing is removed as well, yet the message is about geometry, so the geometry check
         // has to come before the spacing check.
         s.frames[0].patient_pixel_spacing.reset();
         return s;
       },
       kMissingGeometry},
      {"first without spacing",
       [] {
         auto s = even_stack(3);
         s.frames[0].patient_pixel_spacing.reset();
         return s;
       },
       "Missing patient pixel spacing"},
      {"spacing zero in 32 bits",
       [] {
         auto s = even_stack(3);
         // 1e-50 is positive as a double but far below the smallest 32-bit float, so it turns into
         // 0 when narrowed.
         s.frames[0].patient_pixel_spacing = std::array<double, 2>{1e-50, 1};
         return s;
       },
       "Missing patient pixel spacing"},
      {"last without geometry",
       [] {
         auto s = even_stack(3);
         s.frames[2].geometry.reset();
         return s;
       },
       kMissingGeometry},
      {"decreasing order",
       [] {
         // Evenly spaced but descending, so the step from slice to slice is negative; regular
         // spacing alone is not enough.
         return axial_stack({2, 1, 0});
       },
       kOverlap},
      {"same position",
       [] {
         return axial_stack({0, 0});
       },
       kOverlap},
      {"middle without geometry",
       [] {
         auto s = even_stack(3);
         s.frames[1].geometry.reset();
         return s;
       },
       kMissingGeometry},
      {"a missing slice",
       [] {
         // Height 4 is left out. The ends are 10 mm apart over nine gaps, about 1.11 mm each, so
         // the second slice at 1 mm is already 0.11 mm off an even spacing, beyond the tolerance
         // of about 0.022 mm.
         return axial_stack({0, 1, 2, 3, 5, 6, 7, 8, 9, 10});
       },
       kInconsistent},
      {"0.05 mm off on 1 mm slices",
       [] {
         // The tolerance on 1 mm slices is 0.02 mm, so 0.05 mm is too much here, though the same
         // offset passes on 5 mm slices.
         return axial_stack({0, 1.05, 2});
       },
       kInconsistent},
      {"mixed frames of reference",
       [] {
         auto s = even_stack(3);
         s.frames[1].frame_of_reference = shared_text("9.9");
         return s;
       },
       kInconsistent},
      {"one frame of reference absent",
       [] {
         auto s = even_stack(3);
         // An absent frame of reference does not match a present one; it is not taken as agreeing
         // with the others.
         s.frames[2].frame_of_reference.reset();
         return s;
       },
       kInconsistent},
      {"spacing differs",
       [] {
         auto s = even_stack(3);
         // A difference of 0.0002 in one frame is already refused, so in-plane spacing must agree
         // far more closely than slice positions.
         s.frames[1].patient_pixel_spacing = std::array<double, 2>{1.0002, 1};
         return s;
       },
       kInconsistent},
      {"row cosines differ",
       [] {
         auto s = even_stack(3);
         s.frames[1].geometry->row_cosines = {1, 0.001, 0};
         return s;
       },
       kInconsistent},
  };
  for (const Case& c : cases) {
    auto geometry = validate_stack_geometry(c.make(), 1, 1);
    ASSERT_FALSE(geometry) << c.name;
    EXPECT_EQ(english(geometry.error()), c.message) << c.name;
  }
}

TEST(StackGeometryTest, PositionToleranceFollowsTheSliceStep) {
  // t = 0.02 |step| within [0.001, 0.1]: 0.05 mm passes on 5 mm slices, 0.11 mm never does.
  EXPECT_TRUE(validate_stack_geometry(axial_stack({0, 5.05, 10}), 1, 1));
  // Two percent of a 10 mm step would allow 0.2 mm, but the upper limit of 0.1 mm applies, and the
  // middle slice is 0.11 mm off.
  EXPECT_FALSE(validate_stack_geometry(axial_stack({0, 10.11, 20}), 1, 1));
  // The step is 0.05 mm, and two percent of it equals the lower limit of 0.001 mm. The middle
  // slice is 0.0009 mm off and passes; at 0.0515 it is 0.0015 mm off and fails.
  EXPECT_TRUE(validate_stack_geometry(axial_stack({0, 0.0509, 0.1}), 1, 1));
  EXPECT_FALSE(validate_stack_geometry(axial_stack({0, 0.0515, 0.1}), 1, 1));
}

TEST(StackGeometryTest, DescribesARegularStackWithItsInverse) {
  // An oblique stack: rows along x, columns tilted 20 degrees about x, slices 2.5 mm along the normal.
  const double c = std::cos(20 * M_PI / 180), s = std::sin(20 * M_PI / 180);
  dicom::DicomStack stack = even_stack(4);
  for (std::size_t k = 0; k < stack.frames.size(); ++k) {
    const double d = 2.5 * static_cast<double>(k);
    // The position moves by d along (0, -s, c), the cross product of the row and column
    // directions, so the slices are stacked exactly along their normal without shear.
    stack.frames[k].geometry = dicom::SliceGeometry{{1, 0, 0}, {0, c, s}, {10, 20 - d * s, 30 + d * c}};
    // Two different values, so that swapping them would show: the second, 0.8, scales the row axis
    // from column to column, and the first, 0.5, scales the column axis from row to row.
    stack.frames[k].patient_pixel_spacing = std::array<double, 2>{0.5, 0.8};
  }
  auto geometry = validate_stack_geometry(stack, 64, 32);
  ASSERT_TRUE(geometry) << english(geometry.error());
  EXPECT_TRUE(geometry->valid);
  EXPECT_TRUE(geometry->calibrated);
  EXPECT_EQ(*geometry->frame_of_reference, "1.2.3");
  EXPECT_EQ(geometry->columns, 64u);
  EXPECT_EQ(geometry->rows, 32u);
  EXPECT_EQ(geometry->slices, 4u);
  EXPECT_EQ(geometry->row_axis, (Vec3{0.8f, 0, 0}));
  EXPECT_FLOAT_EQ(length(geometry->column_axis), 0.5f);
  EXPECT_NEAR(length(geometry->slice_axis), 2.5f, 1e-5);

  // Fractional and different on each axis, so a swapped axis or a rounding step in either
  // direction would break the round trip.
  const Vec3 voxel{3.25f, 7.5f, 2.0f};
  const Vec3 back = patient_to_voxel(*geometry, voxel_to_patient(*geometry, voxel));
  EXPECT_NEAR(back.x, voxel.x, 1e-4);
  EXPECT_NEAR(back.y, voxel.y, 1e-4);
  EXPECT_NEAR(back.z, voxel.z, 1e-4);
}

TEST(StackGeometryTest, SnapsOntoTheNearestNativeSlice) {
  // Five slices at heights 0, 2, 4, 6 and 8 mm, each of 4 by 4 pixels.
  auto geometry = validate_stack_geometry(even_stack(5, 2.0), 4, 4);
  ASSERT_TRUE(geometry);
  struct Case {
    // Counted in slices, while the expected height is in millimetres.
    float k;
    std::optional<float> snapped_height;
  };
  // Halfway values go up: k = 2.5 is 5 mm and snaps to slice 3 at 6 mm. Past either end a margin
  // applies that admits 0.0005 of a slice but not 0.002.
  const Case cases[] = {
      {2.5f, 6.0f}, {-0.0005f, 0.0f}, {-0.002f, std::nullopt}, {4.0005f, 8.0f}, {4.002f, std::nullopt}};
  for (const Case& c : cases) {
    // Times the 2 mm spacing, since the function takes a patient position and not a slice number.
    const auto snapped = snap_to_slice(*geometry, {1.5f, 2.25f, c.k * 2.0f});
    ASSERT_EQ(snapped.has_value(), c.snapped_height.has_value()) << c.k;
    if (snapped) {
      EXPECT_EQ(*snapped, (Vec3{1.5f, 2.25f, *c.snapped_height})) << c.k;
    }
  }
  // Outside in-plane, though on a slice.
  EXPECT_FALSE(snap_to_slice(*geometry, {3.1f, 0, 2}));
}

TEST(StackGeometryTest, SpatialStacksAreThoseAtDifferentPlaces) {
  // Three frames at one height, as in a time series, so moving through them does not move through
  // space.
  dicom::DicomStack cine = axial_stack({5, 5, 5});
  EXPECT_FALSE(stack_is_spatial(cine));
  EXPECT_TRUE(stack_is_spatial(even_stack(3)));

  dicom::DicomStack ct = even_stack(3);
  for (auto& frame : ct.frames) {
    frame.geometry.reset();
  }
  // With no geometry left the modality decides: the one set by the fixture counts as spatial,
  // while OT below does not.
  EXPECT_TRUE(stack_is_spatial(ct));
  for (auto& frame : ct.frames) {
    frame.modality = shared_text("OT");
  }
  EXPECT_FALSE(stack_is_spatial(ct));

  // One frame without geometry among frames at one place: the modality decides.
  cine.frames[1].geometry.reset();
  EXPECT_TRUE(stack_is_spatial(cine));
  // The reference flag overrides the modality, which had just made this same stack spatial.
  cine.reference = true;
  EXPECT_FALSE(stack_is_spatial(cine));
}

TEST(StackGeometryTest, FindsThePatientPointInAnotherStack) {
  const dicom::DicomStack stack = even_stack(5, 2.0, 8, 8);
  // The point is column, row and slice index of the source stack. Mapped onto the same stack, it
  // must come back unchanged.
  const StackPointMatch same = map_point_to_stack(stack, {1.5f, 2.0f, 3.0f}, stack);
  EXPECT_EQ(same.kind, StackPointMatch::Kind::Found);
  EXPECT_FLOAT_EQ(same.column, 1.5f);
  EXPECT_FLOAT_EQ(same.row, 2.0f);
  EXPECT_EQ(same.slice, 3u);

  // A parallel stack of finer slices further up: frame 1 of it lies at 6 mm.
  const dicom::DicomStack finer = axial_stack({4, 6, 8, 10}, 8, 8);
  // Slice 3 of the source lies at 3 * 2 = 6 mm, which is index 1 in the target although the slice
  // numbers differ.
  const StackPointMatch up = map_point_to_stack(stack, {0, 0, 3}, finer);
  EXPECT_EQ(up.kind, StackPointMatch::Kind::Found);
  EXPECT_EQ(up.slice, 1u);

  const dicom::DicomStack elsewhere = axial_stack({100, 101, 102}, 8, 8);
  EXPECT_EQ(map_point_to_stack(stack, {1, 1, 1}, elsewhere).kind, StackPointMatch::Kind::Outside);
  // In the covered range but beyond the target's columns.
  EXPECT_EQ(map_point_to_stack(stack, {7.5f, 1, 1}, axial_stack({0, 2, 4}, 4, 4)).kind,
            StackPointMatch::Kind::Outside);
  // A stack without frames gives Outside, not Unrelated, and must not be read for a first frame.
  EXPECT_EQ(map_point_to_stack(stack, {1, 1, 1}, testing::empty_stack()).kind,
            StackPointMatch::Kind::Outside);

  dicom::DicomStack tilted = even_stack(5, 2.0, 8, 8);
  const double c = std::cos(6 * M_PI / 180), s = std::sin(6 * M_PI / 180);
  for (auto& frame : tilted.frames) {
    // Turns the columns 6 degrees about x and leaves the positions alone, which is enough for the
    // planes to count as not parallel.
    frame.geometry->column_cosines = {0, c, s};
  }
  EXPECT_EQ(map_point_to_stack(stack, {1, 1, 1}, tilted).kind, StackPointMatch::Kind::Unrelated);

  dicom::DicomStack other_frame = even_stack(5, 2.0, 8, 8);
  // Only the last frame differs, and the point lies on slice 1, but one foreign frame makes the
  // whole target unrelated.
  other_frame.frames[4].frame_of_reference = shared_text("4.5.6");
  EXPECT_EQ(map_point_to_stack(stack, {1, 1, 1}, other_frame).kind, StackPointMatch::Kind::Unrelated);
  // The source slice must exist (rounded, negative gives 0).
  EXPECT_EQ(map_point_to_stack(stack, {1, 1, 4.6f}, stack).kind, StackPointMatch::Kind::Unrelated);
  // Slice -3 is held at 0, whereas 4.6 above rounds to 5, past the last index 4, and is refused.
  EXPECT_EQ(map_point_to_stack(stack, {1, 1, -3}, stack).slice, 0u);
}

}  // namespace
}  // namespace corvane::workstation
