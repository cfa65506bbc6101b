// Volume assembly over made-up frames (layout, native-slice fallback, limits before allocation, cancel,
// frame consistency, range and default window) and over one real MR series.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>

#include "dicom/pixels_fixtures.h"
#include "support/allocation_watch.h"
#include "support/testdata.h"
#include "workstation/stack_fixtures.h"
#include "workstation/volume.h"

namespace corvane::workstation {
namespace {

using testing::english;
using testing::even_stack;
using testing::FakeFrameSource;
using testing::made_frame;
using testing::ramp_frames;

// Volumes are assembled from stacks whose frames are computed on demand, so each sample, range and
// failure is known beforehand; the last test reads real files instead. Tests that only look at the
// volume go through `assemble`, while those that check how many frames were decoded keep their own
// source. Assembly ends in one of three ways, each covered here: a volume with valid geometry, a
// volume of native slices with a reason, or an error. All but the cancel test pass the same flag,
// which stays false.
const std::atomic<bool> kNotCancelled{false};

// The source lives only for this call, so its decode count is lost. Make a FakeFrameSource in the
// test when the count matters.
Result<DicomVolume> assemble(const dicom::DicomStack& stack, FakeFrameSource::Maker make,
                             VolumeLimits limits = {}) {
  FakeFrameSource source(std::move(make));
  return assemble_volume(stack, kNotCancelled, source, limits);
}

// Ramp frames with a change made to frame `k`.
FakeFrameSource::Maker ramp_with(std::uint32_t k, std::function<void(dicom::GrayFrame&)> change) {
  return [k, change](const dicom::FrameRecord& record) -> Result<dicom::GrayFrame> {
    auto frame = ramp_frames()(record);
    if (record.frame == k) {
      // The result can be dereferenced unchecked because ramp frames never fail.
      change(*frame);
    }
    return frame;
  };
}

TEST(AssembleVolumeTest, StacksFramesInOrderWithTheirRangeAndWindow) {
  // Three frames of 4 columns by 3 rows. Only frame 0 names a unit, so frame 1 already disagrees
  // with it and the stack is refused.
  auto volume = assemble(even_stack(3, 2.0, 4, 3), ramp_with(0, [](dicom::GrayFrame& f) {
                           f.default_center = 40;
                           f.default_width = 400;
                           f.default_function = dicom::VoiFunction::Linear;
                           f.rescale_type = "HU";
                         }));
  // Units must match on every frame: give the others HU too.
  ASSERT_FALSE(volume);
  EXPECT_EQ(english(volume.error()), "Inconsistent dimensions, polarity or units within stack");

  auto hu = [](const dicom::FrameRecord& record) -> Result<dicom::GrayFrame> {
    auto frame = ramp_frames()(record);
    frame->rescale_type = "HU";
    frame->default_center = 40;
    frame->default_width = 400;
    frame->default_function = dicom::VoiFunction::Linear;
    return frame;
  };
  volume = assemble(even_stack(3, 2.0, 4, 3), hu);
  ASSERT_TRUE(volume) << english(volume.error());
  ASSERT_EQ(volume->voxels.size(), 36u);
  // Sample (i, j, k) at (k * rows + j) * columns + i holds 100 k + 10 j + i.
  EXPECT_EQ(volume->voxels[(2 * 3 + 1) * 4 + 3], 213.0f);
  EXPECT_EQ(volume->min, 0.0f);
  // The last sample, column 3 of row 2 in slice 2: 200 + 20 + 3.
  EXPECT_EQ(volume->max, 223.0f);
  EXPECT_EQ(volume->units, "HU");
  EXPECT_FALSE(volume->reconstruction_error);
  EXPECT_TRUE(volume->geometry.valid);
  EXPECT_EQ(volume->geometry.columns, 4u);
  EXPECT_EQ(volume->geometry.rows, 3u);
  EXPECT_EQ(volume->default_window, (VoiWindow{dicom::VoiFunction::Linear, 40, 400}));
}

TEST(AssembleVolumeTest, LookupTableWindowAndRangeIgnoreNaN) {
  struct Case {
    const char* name;
    float lo0, hi0, lo1, hi1;
    float center, width, min, max;
  };
  // With a lookup table the window spans the whole range: -100 to 300 gives centre 100 and width
  // 400. The narrow case spans only 0.5, and its width is raised to 1. NaN stands first in one
  // case and second in another, since a running minimum that starts as NaN fails differently from
  // one that meets it later.
  const Case cases[] = {
      {"spread", -100, 50, 20, 300, 100, 400, -100, 300},
      {"narrow", 10, 10.5f, 10, 10.25f, 10.25f, 1, 10, 10.5f},
      {"NaN in frame 1", 5, 7, NAN, NAN, 6, 2, 5, 7},
      {"NaN in frame 0", NAN, NAN, 2, 4, 3, 2, 2, 4},
  };
  for (const Case& c : cases) {
    auto make = [&c](const dicom::FrameRecord& record) -> Result<dicom::GrayFrame> {
      // All samples are 1 while the frame's own minimum and maximum are overwritten below, so the
      // expected ranges can come only from those two fields.
      auto frame = made_frame(record.columns, record.rows, [](auto, auto) { return 1.0f; });
      frame.default_function = dicom::VoiFunction::Lut;
      frame.min = record.frame == 0 ? c.lo0 : c.lo1;
      frame.max = record.frame == 0 ? c.hi0 : c.hi1;
      return frame;
    };
    auto volume = assemble(even_stack(2), make);
    ASSERT_TRUE(volume) << c.name;
    EXPECT_EQ(volume->min, c.min) << c.name;
    EXPECT_EQ(volume->max, c.max) << c.name;
    EXPECT_EQ(volume->default_window, (VoiWindow{dicom::VoiFunction::Lut, c.center, c.width})) << c.name;
  }
}

TEST(AssembleVolumeTest, FallsBackToNativeSlicesWithTheReason) {
  struct Case {
    const char* name;
    std::function<void(dicom::DicomStack&)> change;
    const char* reason;
    bool calibrated;
    float row_step, column_step;
  };
  // Takes away position and orientation but keeps a pixel spacing, so native slices can still be
  // measured in the plane.
  const auto drop_orientation = [](dicom::DicomStack& s) {
    for (auto& f : s.frames) {
      f.geometry.reset();
      f.patient_pixel_spacing = std::array<double, 2>{0.7, 0.7};
    }
  };
  const Case cases[] = {
      {"one frame", [](dicom::DicomStack& s) { s.frames.resize(1); }, "At least two slices are required",
       true, 1, 1},
      {"spacing, no orientation", drop_orientation, "Missing slice position or orientation", true, 0.7f,
       0.7f},
      {"spacings differ",
       [&](dicom::DicomStack& s) {
         drop_orientation(s);
         // One frame out of three is enough: without a common spacing the steps fall back to 1 and
         // the volume is not calibrated.
         s.frames[2].patient_pixel_spacing = std::array<double, 2>{0.7, 0.8};
       },
       "Missing slice position or orientation", false, 1, 1},
      {"display spacing only",
       [](dicom::DicomStack& s) {
         for (auto& f : s.frames) {
           f.geometry.reset();
           f.patient_pixel_spacing.reset();
           // The first number is the step from row to row and the second from column to column, so
           // the row axis gets 0.5 and the column axis 0.25. Display spacing sets the steps but
           // does not count as calibration.
           f.display_spacing = std::array<double, 2>{0.25, 0.5};
         }
       },
       "Missing slice position or orientation", false, 0.5f, 0.25f},
      {"spacing becomes zero in 32 bits",
       [](dicom::DicomStack& s) {
         for (auto& f : s.frames) {
           // Positive as a double, but far below the smallest 32-bit float, so it turns into zero
           // there. The orientation is kept, which is why the reason differs from the cases above.
           f.patient_pixel_spacing = std::array<double, 2>{1e-60, 1e-60};
         }
       },
       "Missing patient pixel spacing", false, 1, 1},
  };
  for (const Case& c : cases) {
    dicom::DicomStack stack = even_stack(3);
    c.change(stack);
    auto volume = assemble(stack, ramp_frames());
    // Falling back is not a failure: the volume is returned and carries the reason with it.
    ASSERT_TRUE(volume) << c.name;
    ASSERT_TRUE(volume->reconstruction_error) << c.name;
    EXPECT_EQ(english(*volume->reconstruction_error), c.reason) << c.name;
    const StackGeometry& g = volume->geometry;
    EXPECT_FALSE(g.valid) << c.name;
    EXPECT_FALSE(g.frame_of_reference) << c.name;
    EXPECT_EQ(g.calibrated, c.calibrated) << c.name;
    EXPECT_EQ(g.slices, stack.frames.size()) << c.name;
    EXPECT_EQ(g.row_axis, (Vec3{c.row_step, 0, 0})) << c.name;
    EXPECT_EQ(g.column_axis, (Vec3{0, c.column_step, 0})) << c.name;
    EXPECT_EQ(g.slice_axis, (Vec3{0, 0, 1})) << c.name;
    // Two steps along a row and three down a column must come back as voxel (2, 3), so the inverse
    // matrix has to match the native steps.
    const Vec3 voxel = patient_to_voxel(g, {c.row_step * 2, c.column_step * 3, 1});
    EXPECT_FLOAT_EQ(voxel.x, 2) << c.name;
    EXPECT_FLOAT_EQ(voxel.y, 3) << c.name;
  }
}

TEST(AssembleVolumeTest, RefusesOversizedVolumesBeforeReservingThem) {
  testing::AllocationWatch::install();
  struct Case {
    const char* name;
    std::uint32_t columns, rows;
    std::size_t slices;
    std::uint64_t texture_side;
    const char* message;
  };
  // 600 cubed is 216,000,000 samples of 4 bytes, about 824 MiB. In the second case columns times
  // rows still fits 64 bits and only the factor of 2 slices overflows. In the third only the slice
  // count, 9, passes the side limit of 8.
  const Case cases[] = {
      {"600 cubed", 600, 600, 600, UINT64_MAX, "Volume exceeds the 768 MiB per-volume limit"},
      {"product overflows", UINT32_MAX, UINT32_MAX, 2, UINT64_MAX, "Volume dimensions overflow"},
      {"beyond the GPU's 3D textures", 8, 8, 9, 8, "Volume exceeds the GPU 3D texture limit"},
  };
  for (const Case& c : cases) {
    const dicom::DicomStack stack = even_stack(c.slices, 1.0, c.columns, c.rows);
    // A frame that claims its size but holds no samples of its own past the first frame's.
    auto make = [](const dicom::FrameRecord& record) -> Result<dicom::GrayFrame> {
      dicom::GrayFrame frame;
      frame.columns = record.columns;
      frame.rows = record.rows;
      // Without this check the fixture itself would try to allocate the huge frame of the overflow
      // case.
      if (std::uint64_t{record.columns} * record.rows <= 600 * 600) {
        frame.pixels.resize(std::size_t{record.columns} * record.rows);
      }
      return frame;
    };
    FakeFrameSource source(make);
    // Reset after the stack and the source are built, so that only allocations made during
    // assembly are counted.
    testing::AllocationWatch::reset();
    auto volume = assemble_volume(stack, kNotCancelled, source, {c.texture_side});
    ASSERT_FALSE(volume) << c.name;
    EXPECT_EQ(english(volume.error()), c.message) << c.name;
    // The sizes are judged once the first frame is decoded, and no second one may be decoded for a
    // volume that is refused.
    EXPECT_EQ(source.decoded(), 1) << c.name;
#if defined(__SANITIZE_ADDRESS__)
    // One 600 by 600 frame takes 1.44 million bytes, under the 8 MiB bound, while reserving the
    // volume would go far beyond it.
    EXPECT_LT(testing::AllocationWatch::largest(), std::size_t{8} << 20) << c.name;
#endif
  }
  // A side equal to the limit is accepted.
  EXPECT_TRUE(assemble(even_stack(8, 1.0, 8, 8), ramp_frames(), {8}));
}

TEST(AssembleVolumeTest, StopsOnCancelBeforeTheNextFrame) {
  const std::atomic<bool> cancelled{true};
  FakeFrameSource source(ramp_frames());
  auto volume = assemble_volume(even_stack(4), cancelled, source);
  ASSERT_FALSE(volume);
  EXPECT_EQ(english(volume.error()), "Cancelled");
  // The flag was set before the call, yet one frame is decoded: cancelling takes effect between
  // frames, after the first.
  EXPECT_EQ(source.decoded(), 1);
}

TEST(AssembleVolumeTest, RefusesFramesThatDisagreeWithTheFirst) {
  // Units, polarity and size each differ once. The 5-column frame has the 20 samples its own size
  // calls for, so only its columns disagree with the first frame. The last frame claims 4 by 4 but
  // holds 3 samples, and copying it by its claimed size would read past its end.
  const std::function<void(dicom::GrayFrame&)> changes[] = {
      [](dicom::GrayFrame& f) { f.rescale_type = "HU"; },
      [](dicom::GrayFrame& f) { f.invert = true; },
      [](dicom::GrayFrame& f) {
        f.columns = 5;
        f.pixels.resize(20);
      },
      [](dicom::GrayFrame& f) { f.pixels.resize(3); },
  };
  for (const auto& change : changes) {
    // The change sits in the last frame, so checking only the frames before it would not be
    // enough.
    auto volume = assemble(even_stack(3), ramp_with(2, change));
    ASSERT_FALSE(volume);
    EXPECT_EQ(english(volume.error()), "Inconsistent dimensions, polarity or units within stack");
  }
  auto failing = [](const dicom::FrameRecord& record) -> Result<dicom::GrayFrame> {
    if (record.frame == 1) {
      return fail(Error::plain("bad pixel data"));
    }
    return ramp_frames()(record);
  };
  auto volume = assemble(even_stack(3), failing);
  ASSERT_FALSE(volume);
  // The decoder's own message must come through and not be replaced by the general one about
  // inconsistent frames.
  EXPECT_EQ(english(volume.error()), "bad pixel data");
  EXPECT_EQ(english(assemble(testing::empty_stack(), ramp_frames()).error()), "Empty stack");
}

TEST(AssembleVolumeTest, BuildsARealSeriesFromItsFiles) {
  auto scan = dicom::scan_dicom_folder_for_report(testing::testdata("dicom/series/volume"));
  ASSERT_TRUE(scan) << english(scan.error());
  const dicom::DicomStack& stack = (*scan)->studies.at(0).series.at(0).stacks.at(0);
  // Without a source or limits, the defaults of `assemble_volume` apply.
  auto volume = assemble_volume(stack, kNotCancelled);
  ASSERT_TRUE(volume) << english(volume.error());
  EXPECT_FALSE(volume->reconstruction_error);
  EXPECT_TRUE(volume->geometry.valid);
  const StackGeometry& g = volume->geometry;
  EXPECT_EQ(g.slices, stack.frames.size());
  EXPECT_EQ(volume->voxels.size(), g.columns * g.rows * g.slices);
  EXPECT_LT(volume->min, volume->max);
  // The last frame decoded alone gives the same samples, padding included.
  DicomFrameSource source;
  auto last = source.decode(stack.frames.back());
  ASSERT_TRUE(last);
  // NaN is unequal to itself, so a plain comparison would reject padding samples that match.
  const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  // The last slice starts after (slices - 1) * rows * columns samples. Comparing that one shows
  // that the slices before it took up exactly their share.
  EXPECT_TRUE(std::equal(
      last->pixels.begin(), last->pixels.end(),
      volume->voxels.begin() + static_cast<std::ptrdiff_t>((g.slices - 1) * g.rows * g.columns), same));
}

}  // namespace
}  // namespace corvane::workstation
