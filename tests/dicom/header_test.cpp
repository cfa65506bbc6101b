// Header reading: the failures of a header, the per-file fields, geometry, spacing, reference images, stack
// labels from functional groups, and real classic and enhanced files.
#include "dicom/header.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "dicom/dicom_bytes.h"
#include "dicom/toolkit.h"
#include "paths.h"
#include "support/testdata.h"

namespace corvane::dicom {
namespace {

using corvane::testing::TempFolder;

class DicomHeaderTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, ahead of the DCMTK calls made by `read`.
  static void SetUpTestSuite() { initialize_dicom_toolkit(); }

  // A two-by-two MR image, changed by `edit`, written and read back.
  Result<DicomFileHeader> read(const std::function<void(DcmItem&)>& edit) {
    DcmFileFormat file;
    DcmDataset& set = *file.getDataset();
    set.putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    set.putAndInsertString(DCM_SOPInstanceUID, "1.2.3.9");
    set.putAndInsertString(DCM_StudyInstanceUID, "1.2.3");
    set.putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.1");
    set.putAndInsertString(DCM_Modality, "MR");
    set.putAndInsertUint16(DCM_Rows, 2);
    set.putAndInsertUint16(DCM_Columns, 2);
    // The edit comes after the defaults, so it can replace or delete them, identifiers included.
    edit(set);
    // The name is fixed, so a further call in the same test overwrites the file. Tests use one
    // header at a time or compare values already read.
    const auto path = dir.path() / "fixture.dcm";
    // Going through a real file exercises the parser as well as the field logic. The explicit
    // little endian syntax chosen here is the one expected back in the frame record.
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    return read_dicom_header(path);
  }

  // The only stack's key and records; fails the test when there is not exactly one.
  static const std::pair<const StackKey, std::vector<FrameRecord>>& only_stack(
      const DicomFileHeader& header) {
    // GoogleTest's ASSERT macros return without a value, which a function returning a reference
    // cannot do. The exception ends the test as a failure instead.
    if (header.stacks.size() != 1) {
      throw std::runtime_error("expected one stack, found " + std::to_string(header.stacks.size()));
    }
    // The reference points into `header`, which must outlive it; a temporary header would leave it
    // dangling.
    return *header.stacks.begin();
  }

  TempFolder dir;
};

// Item number -2 makes DCMTK append, so repeated calls on one sequence build up its items in
// order. The tests rely on this for per-frame groups and for dimension pointers.
DcmItem& add_item(DcmItem& parent, const DcmTagKey& sequence) {
  DcmItem* item = nullptr;
  EXPECT_TRUE(parent.findOrCreateSequenceItem(sequence, item, -2).good());
  return *item;
}

// Language 1 is English and language 0 Chinese, as the check on the dimension label further down
// shows.
std::string english(const LocalizedText& text) {
  return std::string(text.display_in(1));
}

// Joins name and value, such as "Echo 4.5", in the order of the key, so comparisons cover the
// order of the labels too.
std::vector<std::string> english_labels(const StackKey& key) {
  std::vector<std::string> out;
  for (const auto& label : key.labels) {
    out.push_back(english(label.label) + " " + label.value);
  }
  return out;
}

TEST_F(DicomHeaderTest, FailsForMissingIdentifiersAndFrameCounts) {
  struct Case {
    const char* name;
    std::function<void(DcmItem&)> edit;
    std::string_view message;
  };
  const Case cases[] = {
      {"columns 0 and no UIDs",
       [](DcmItem& s) {
         // Three faults at once: the dimensions are reported, so they are checked before the UIDs.
         s.putAndInsertUint16(DCM_Columns, 0);
         s.findAndDeleteElement(DCM_StudyInstanceUID);
         s.findAndDeleteElement(DCM_SeriesInstanceUID);
       },
       "DICOM object has no valid image dimensions"},
      {"no rows", [](DcmItem& s) { s.findAndDeleteElement(DCM_Rows); },
       "DICOM object has no valid image dimensions"},
      {"no study UID", [](DcmItem& s) { s.findAndDeleteElement(DCM_StudyInstanceUID); },
       "DICOM image is missing its Study Instance UID"},
      {"no series UID", [](DcmItem& s) { s.findAndDeleteElement(DCM_SeriesInstanceUID); },
       "DICOM image is missing its Series Instance UID"},
      {"zero frames", [](DcmItem& s) { s.putAndInsertString(DCM_NumberOfFrames, "0"); },
       "DICOM image exceeds the frame indexing limit"},
      {"negative frames", [](DcmItem& s) { s.putAndInsertString(DCM_NumberOfFrames, "-1"); },
       "DICOM image exceeds the frame indexing limit"},
      {"100001 frames", [](DcmItem& s) { s.putAndInsertString(DCM_NumberOfFrames, "100001"); },
       "DICOM image exceeds the frame indexing limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = read(c.edit);
    // A header that was read has no error to compare, so the test stops here.
    ASSERT_FALSE(header);
    EXPECT_EQ(english(header.error().message()), c.message);
  }
}

TEST_F(DicomHeaderTest, NumberOfFramesGivesOneRecordPerFrame) {
  struct Case {
    const char* name;
    const char* frames;  // null: absent
    std::size_t records;
  };
  // Text that is not a number counts as absent and gives one frame, while the numbers 0 and -1 are
  // refused in the test above. 100000 is the largest count accepted; 100001 fails there.
  const Case cases[] = {
      {"absent", nullptr, 1}, {"not a number", "abc", 1}, {"three", "3", 3}, {"limit", "100000", 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = read([&](DcmItem& s) {
      if (c.frames != nullptr) {
        s.putAndInsertString(DCM_NumberOfFrames, c.frames);
      }
    });
    ASSERT_TRUE(header) << header.error().long_form();
    const auto& [key, frames] = only_stack(*header);
    ASSERT_EQ(frames.size(), c.records);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      // Frame numbers start at 0 and follow the file's order. ASSERT ends the test at the first
      // wrong one, which matters for a case with 100000 records.
      ASSERT_EQ(frames[k].frame, k);
    }
    EXPECT_EQ(frames.front().path, frames.back().path);
    EXPECT_EQ(frames.front().modality, header->modality);
  }
}

TEST_F(DicomHeaderTest, ReadsIdentifiersLabelsAndSharedFields) {
  auto bare = read([](DcmItem& s) {
    // A missing SOP Instance UID is no failure, unlike a missing study or series UID; it reads as
    // an empty string.
    s.findAndDeleteElement(DCM_SOPInstanceUID);
    s.findAndDeleteElement(DCM_Modality);
    // A description of blanks counts as missing, so the study label falls through to the date.
    s.putAndInsertString(DCM_StudyDescription, "   ");
    s.putAndInsertString(DCM_StudyDate, "20240102");
  });
  ASSERT_TRUE(bare) << bare.error().long_form();
  EXPECT_EQ(bare->sop_instance_uid, "");
  EXPECT_EQ(bare->study_label, LocalizedText::verbatim("20240102"));
  // With nothing usable in the file the label is a localized pair, whereas text taken from the
  // file is kept verbatim.
  EXPECT_EQ(bare->series_label, LocalizedText::localized("序列", "Series"));
  EXPECT_EQ(*bare->modality, "DICOM");
  EXPECT_FALSE(bare->series_number);

  auto full = read([](DcmItem& s) {
    // The file has no Series Description, so the protocol name becomes the series label.
    s.putAndInsertString(DCM_ProtocolName, "t1_mprage");
    s.putAndInsertString(DCM_SeriesNumber, "7");
    s.putAndInsertString(DCM_InstanceNumber, "12");
    s.putAndInsertString(DCM_AcquisitionTime, "101530.5");
    s.putAndInsertString(DCM_FrameOfReferenceUID, "1.2.3.5");
  });
  ASSERT_TRUE(full) << full.error().long_form();
  EXPECT_EQ(full->study_uid, "1.2.3");
  EXPECT_EQ(full->series_uid, "1.2.3.1");
  EXPECT_EQ(full->sop_instance_uid, "1.2.3.9");
  EXPECT_EQ(full->study_label, LocalizedText::localized("检查", "Study"));
  EXPECT_EQ(full->series_label, LocalizedText::verbatim("t1_mprage"));
  EXPECT_EQ(full->series_number, 7);
  const auto& [key, frames] = only_stack(*full);
  const FrameRecord& record = frames.front();
  EXPECT_EQ(record.instance_number, 12);
  // 10 * 3600 + 15 * 60 + 30.5 = 36930.5 seconds since midnight.
  EXPECT_EQ(record.acquisition_time, 36930.5);
  ASSERT_TRUE(record.frame_of_reference);
  EXPECT_EQ(*record.frame_of_reference, "1.2.3.5");
  EXPECT_EQ(*record.transfer_syntax, "1.2.840.10008.1.2.1");
  EXPECT_EQ(*record.path, dir.path() / "fixture.dcm");
  EXPECT_EQ(record.columns, 2u);
  EXPECT_EQ(record.rows, 2u);
  EXPECT_FALSE(record.orientation_markers);
}

TEST_F(DicomHeaderTest, ReadsAcquisitionTime) {
  // Two digits each for hours, minutes and seconds, with an optional fraction. "235960.9" is
  // accepted because second 60 is allowed, giving 86400.9. "+1+230" splits into "+1", "+2" and
  // "30": 3600 + 120 + 30 = 3750. Hour 24, minute 60 and second 61 are refused, as are a time
  // without seconds and one with colons.
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      {"101530.5", 36930.5},    {"235960.9", 86400.9},    {"+1+230", 3750.0},
      {"000000", 0.0},          {"1015", std::nullopt},   {"10:15:30", std::nullopt},
      {"246000", std::nullopt}, {"106000", std::nullopt}, {"101561", std::nullopt},
      {"1015x", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) {
    EXPECT_EQ(parse_acquisition_time(text), seconds) << text;
  }
}

TEST_F(DicomHeaderTest, ChoosesPatientAndDisplaySpacing) {
  using Pair = std::array<double, 2>;
  struct Case {
    const char* name;
    const char* pixel;
    const char* imager;
    const char* aspect;
    // Filled from Pixel Spacing alone. The other two attributes may shape the display but must not
    // pass for distances in the patient.
    std::optional<Pair> patient;
    // Taken from Pixel Spacing, then Imager Pixel Spacing, then the aspect ratio. An unusable
    // Pixel Spacing lets the search go on, but an imager spacing of zero ends it, so the aspect
    // ratio of that case is not used.
    std::optional<Pair> display;
  };
  const Case cases[] = {
      {"pixel spacing", "0.5\\0.25", "0.2\\0.2", nullptr, Pair{0.5, 0.25}, Pair{0.5, 0.25}},
      {"zero pixel spacing, imager spacing", "0\\0.5", "0.2\\0.2", "1\\1", std::nullopt, Pair{0.2, 0.2}},
      {"zero imager spacing ends the search", nullptr, "0\\0", "1\\1", std::nullopt, std::nullopt},
      {"aspect ratio", nullptr, nullptr, "4\\3", std::nullopt, Pair{4, 3}},
      {"one value is no pair", "0.5", nullptr, "4\\3", std::nullopt, Pair{4, 3}},
      {"nothing", nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = read([&](DcmItem& s) {
      // A null pointer leaves the attribute out of the file, which is how a case tests absence.
      if (c.pixel != nullptr)
        s.putAndInsertString(DCM_PixelSpacing, c.pixel);
      if (c.imager != nullptr)
        s.putAndInsertString(DCM_ImagerPixelSpacing, c.imager);
      if (c.aspect != nullptr)
        s.putAndInsertString(DCM_PixelAspectRatio, c.aspect);
    });
    ASSERT_TRUE(header);
    const auto& record = only_stack(*header).second.front();
    EXPECT_EQ(record.patient_pixel_spacing, c.patient);
    EXPECT_EQ(record.display_spacing, c.display);
  }
}

TEST_F(DicomHeaderTest, KeepsOnlyCompleteOrthonormalGeometry) {
  struct Case {
    const char* name;
    const char* orientation;
    const char* anatomy;
    bool geometry;
  };
  // The two spoiled vectors are only slightly off, which bounds the tolerance. The column (0, 1,
  // 0.1) has length of about 1.005, and the column (0.01, 1, 0) has a dot product of 0.01 with the
  // row. A quadruped is refused with perfect vectors, because its patient axes are defined
  // differently from those of a biped.
  const Case cases[] = {
      {"axial", "1\\0\\0\\0\\1\\0", nullptr, true},
      {"biped", "1\\0\\0\\0\\1\\0", "BIPED", true},
      {"quadruped", "1\\0\\0\\0\\1\\0", "QUADRUPED", false},
      {"column not unit", "1\\0\\0\\0\\1\\0.1", nullptr, false},
      {"not orthogonal", "1\\0\\0\\0.01\\1\\0", nullptr, false},
      {"five values", "1\\0\\0\\0\\1", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = read([&](DcmItem& s) {
      s.putAndInsertString(DCM_ImageOrientationPatient, c.orientation);
      // The position is valid in each case, so the outcome depends on the orientation and the
      // anatomy type.
      s.putAndInsertString(DCM_ImagePositionPatient, "-100\\-100\\20");
      if (c.anatomy != nullptr)
        s.putAndInsertString(DCM_AnatomicalOrientationType, c.anatomy);
    });
    ASSERT_TRUE(header);
    const auto& record = only_stack(*header).second.front();
    // Has to match before the geometry is dereferenced below.
    ASSERT_EQ(record.geometry.has_value(), c.geometry);
    if (c.geometry) {
      EXPECT_EQ(*record.geometry, (SliceGeometry{{1, 0, 0}, {0, 1, 0}, {-100, -100, 20}}));
    }
  }
}

TEST_F(DicomHeaderTest, MarksReferenceImages) {
  struct Case {
    const char* name;
    std::function<void(DcmItem&)> edit;
    bool reference;
  };
  // Has neither orientation nor position, since `read` sets none. That is what makes it a
  // reference image; the next case adds both and expects the opposite.
  const auto secondary_capture = [](DcmItem& s) {
    s.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    s.putAndInsertString(DCM_EchoTime, "4.5");
  };
  const Case cases[] = {
      {"secondary capture without geometry", secondary_capture, true},
      {"secondary capture with geometry",
       [&](DcmItem& s) {
         secondary_capture(s);
         s.putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
         s.putAndInsertString(DCM_ImagePositionPatient, "0\\0\\0");
       },
       false},
      {"palette colour",
       [](DcmItem& s) { s.putAndInsertString(DCM_PhotometricInterpretation, "PALETTE COLOR"); }, true},
      {"three samples of MONOCHROME2",
       [](DcmItem& s) {
         // Three samples make it a colour image whatever the photometric text says.
         s.putAndInsertUint16(DCM_SamplesPerPixel, 3);
         s.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
       },
       true},
      {"MONOCHROME1", [](DcmItem& s) { s.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME1"); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = read([&](DcmItem& s) {
      // Each case has an echo time, which would normally give the label "Echo 4.5". An empty label
      // list for a reference image therefore shows that labels were left out on purpose, not that
      // there was nothing to build them from.
      s.putAndInsertString(DCM_EchoTime, "4.5");
      c.edit(s);
    });
    ASSERT_TRUE(header);
    const auto& key = only_stack(*header).first;
    EXPECT_EQ(key.reference, c.reference);
    EXPECT_EQ(english_labels(key),
              c.reference ? std::vector<std::string>{} : std::vector<std::string>{"Echo 4.5"});
  }
}

TEST_F(DicomHeaderTest, BuildsStackLabelsFromFunctionalGroups) {
  struct Case {
    const char* name;
    std::function<void(DcmItem&)> edit;
    // In the order the key holds them: phase, echo, diffusion, stack and then the remaining
    // dimensions, as far as the cases combine them.
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"phase and effective echo",
       [](DcmItem& s) {
         // The frame's own effective echo time of 30 must win over the 4.5 at the top level.
         DcmItem& frame = add_item(s, DCM_PerFrameFunctionalGroupsSequence);
         add_item(frame, DCM_FrameContentSequence).putAndInsertString(DCM_TemporalPositionIndex, "2");
         add_item(frame, DCM_MREchoSequence).putAndInsertString(DCM_EffectiveEchoTime, "30");
         s.putAndInsertString(DCM_EchoTime, "4.5");
       },
       {"Phase 2", "Echo 30"}},
      {"top-level echo time", [](DcmItem& s) { s.putAndInsertString(DCM_EchoTime, "4.5"); }, {"Echo 4.5"}},
      {"echo numbers before echo time",
       [](DcmItem& s) {
         // Both echo attributes are present, and the echo number is the one that becomes the
         // label.
         s.putAndInsertString(DCM_EchoNumbers, "2");
         s.putAndInsertString(DCM_EchoTime, "4.5");
         s.putAndInsertString(DCM_TemporalPositionIdentifier, "3");
       },
       {"Phase 3", "Echo 2"}},
      {"diffusion from the shared item",
       [](DcmItem& s) {
         // No per-frame item exists here, so the values come from the shared one. Direction
         // components are written with five decimals: 0.7071067 becomes 0.70711.
         DcmItem& diffusion =
             add_item(add_item(s, DCM_SharedFunctionalGroupsSequence), DCM_MRDiffusionSequence);
         diffusion.putAndInsertString(DCM_DiffusionBValue, "1000");
         add_item(diffusion, DCM_DiffusionGradientDirectionSequence)
             .putAndInsertString(DCM_DiffusionGradientOrientation, "0.7071067\\0\\-0.7071067");
       },
       {"b 1000", "Diffusion direction 0.70711/0.00000/-0.70711"}},
      {"dimensions after covered pointers",
       [](DcmItem& s) {
         // Four pointers meet three index values. The stack ID already has its own label, and the
         // position in the stack varies from slice to slice, so a label from it would split the
         // stack. Neither gives a Dimension label.
         add_item(s, DCM_DimensionIndexSequence).putAndInsertTagKey(DCM_DimensionIndexPointer, DCM_StackID);
         add_item(s, DCM_DimensionIndexSequence)
             .putAndInsertTagKey(DCM_DimensionIndexPointer, DCM_InStackPositionNumber);
         // Becomes "Dimension 3": the number is the pointer's place in the sequence, counting the
         // two that were passed over, and 2 is the third index value.
         add_item(s, DCM_DimensionIndexSequence)
             .putAndInsertTagKey(DCM_DimensionIndexPointer, DCM_DiffusionBValue);
         // The fourth pointer has no matching index value, so it gives no label.
         add_item(s, DCM_DimensionIndexSequence)
             .putAndInsertTagKey(DCM_DimensionIndexPointer, DcmTagKey(0x0019, 0x10A0));
         DcmItem& content =
             add_item(add_item(s, DCM_PerFrameFunctionalGroupsSequence), DCM_FrameContentSequence);
         content.putAndInsertString(DCM_DimensionIndexValues, "1\\5\\2");
         // The label shows this ID, "A", and not the index value 1 of the same dimension.
         content.putAndInsertString(DCM_StackID, "A");
       },
       {"Stack A", "Dimension 3 (0018,9087) 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = read(c.edit);
    ASSERT_TRUE(header) << header.error().long_form();
    EXPECT_EQ(english_labels(only_stack(*header).first), c.labels);
  }
  // The cases above compare English text only, so the Chinese side of the format is checked on a
  // label built here.
  const auto label = DimensionLabel{localized_format("维度 {} {}", "Dimension {} {}", 3, "(0018,9087)"), "2"};
  EXPECT_EQ(label.label.display_in(0), "维度 3 (0018,9087)");
}

TEST_F(DicomHeaderTest, LooksUpPerFrameThenSharedThenTopLevel) {
  auto header = read([](DcmItem& s) {
    // Five frames but three per-frame items, so frames 3 and 4 have to fall back to the shared
    // item and the top level.
    s.putAndInsertString(DCM_NumberOfFrames, "5");
    // The z of -1 occurs nowhere else, so it marks a position that came from the top level.
    s.putAndInsertString(DCM_ImagePositionPatient, "0\\0\\-1");
    DcmItem& shared = add_item(s, DCM_SharedFunctionalGroupsSequence);
    // No orientation exists at the top level; frames without their own must find this one.
    add_item(shared, DCM_PlaneOrientationSequence)
        .putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    for (int k = 0; k < 3; ++k) {
      DcmItem& frame = add_item(s, DCM_PerFrameFunctionalGroupsSequence);
      add_item(frame, DCM_PlanePositionSequence)
          .putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(k)).c_str());
      DcmItem& content = add_item(frame, DCM_FrameContentSequence);
      content.putAndInsertString(DCM_DimensionIndexValues, std::to_string(k + 1).c_str());
      content.putAndInsertString(DCM_InStackPositionNumber, std::to_string(k + 1).c_str());
      // Frame 1 alone carries its own orientation, which must win over the shared one without
      // affecting its neighbours.
      if (k == 1) {
        add_item(frame, DCM_PlaneOrientationSequence)
            .putAndInsertString(DCM_ImageOrientationPatient, "0\\1\\0\\0\\0\\-1");
      }
    }
  });
  ASSERT_TRUE(header) << header.error().long_form();
  // The frames stay in one stack although frame 1 is turned, so orientation is not part of what
  // tells stacks apart.
  const auto& frames = only_stack(*header).second;
  ASSERT_EQ(frames.size(), 5u);
  // Expected row direction and z for each frame. Frames 0 to 2 have z from their own item, frames
  // 3 and 4 from the top level.
  const std::array<double, 3> rows[] = {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  const double z[] = {0, 1, 2, -1, -1};
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(frames[k].geometry);
    EXPECT_EQ(frames[k].geometry->row_cosines, rows[k]);
    EXPECT_EQ(frames[k].geometry->position[2], z[k]);
    if (k < 3) {
      EXPECT_EQ(frames[k].dimension_index, std::vector<std::int32_t>{static_cast<std::int32_t>(k + 1)});
      EXPECT_EQ(frames[k].in_stack_position, static_cast<std::int32_t>(k + 1));
    } else {
      // Frames without an item have no index values to fall back to, so both fields stay empty
      // instead of repeating another frame's.
      EXPECT_TRUE(frames[k].dimension_index.empty());
      EXPECT_FALSE(frames[k].in_stack_position);
    }
  }
}

TEST_F(DicomHeaderTest, ReadsRealClassicFiles) {
  auto ct = read_dicom_header(corvane::testing::testdata("dicom/pydicom/CT_small.dcm"));
  ASSERT_TRUE(ct) << ct.error().long_form();
  EXPECT_EQ(ct->study_label, LocalizedText::verbatim("e+1"));
  EXPECT_EQ(*ct->modality, "CT");
  const auto& [key, frames] = only_stack(*ct);
  EXPECT_FALSE(key.reference);
  // The size is asserted before frames[0] is used.
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0].geometry);
  // Exact comparison works because both sides are the nearest double to the same decimal text.
  EXPECT_EQ(frames[0].geometry->position, (std::array<double, 3>{-158.135803, -179.035797, -75.699997}));
  EXPECT_EQ(frames[0].patient_pixel_spacing, (std::array<double, 2>{0.661468, 0.661468}));
  EXPECT_EQ(frames[0].columns, 128u);

  // The same image in other encodings gives the same records.
  auto reference = read_dicom_header(corvane::testing::testdata("dicom/pydicom/MR_small.dcm"));
  ASSERT_TRUE(reference);
  // Points into `reference`, which stays alive until the loop is done.
  const auto& expected = only_stack(*reference);
  // The variants differ in byte order, explicit or implicit representation, or compression. The
  // transfer syntax of the records is therefore left out of the comparison.
  for (const char* variant : {"MR_small_implicit.dcm", "MR_small_bigendian.dcm", "MR_small_RLE.dcm",
                              "MR_small_jp2klossless.dcm", "MR_small_jpeg_ls_lossless.dcm"}) {
    SCOPED_TRACE(variant);
    auto header = read_dicom_header(corvane::testing::testdata(std::string("dicom/pydicom/") + variant));
    ASSERT_TRUE(header) << header.error().long_form();
    const auto& [variant_key, variant_frames] = only_stack(*header);
    EXPECT_EQ(variant_key, expected.first);
    EXPECT_EQ(english_labels(variant_key), std::vector<std::string>{"Echo 1"});
    EXPECT_EQ(variant_frames[0].geometry, expected.second[0].geometry);
    EXPECT_EQ(variant_frames[0].patient_pixel_spacing, expected.second[0].patient_pixel_spacing);
    EXPECT_EQ(header->series_uid, reference->series_uid);
  }
}

TEST_F(DicomHeaderTest, ReadsRealEnhancedFiles) {
  auto ct = read_dicom_header(corvane::testing::testdata("dicom/pydicom-data/eCT_Supplemental.dcm"));
  ASSERT_TRUE(ct) << ct.error().long_form();
  const auto& [key, frames] = only_stack(*ct);
  EXPECT_EQ(english_labels(key), std::vector<std::string>{"Stack 1"});
  ASSERT_EQ(frames.size(), 2u);
  // The first frame of the file is the second slice of stack 1: index values 1 and 2 agree with
  // the position 2 below. Records stay in file order and are not sorted by position.
  EXPECT_EQ(frames[0].dimension_index, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(frames[0].in_stack_position, 2);
  // Both must exist, since both are dereferenced on the next line.
  ASSERT_TRUE(frames[0].geometry && frames[1].geometry);
  EXPECT_NE(frames[0].geometry->position, frames[1].geometry->position);

  // Two echoes, each a stack of 32 frames, told apart by Effective Echo Time and private dimensions.
  auto mr = read_dicom_header(corvane::testing::testdata("dicom/dcm_qa_enh/Philips/IM_0027_fMAP.dcm"));
  ASSERT_TRUE(mr) << mr.error().long_form();
  ASSERT_EQ(mr->stacks.size(), 2u);
  for (const auto& [echo_key, echo_frames] : mr->stacks) {
    EXPECT_EQ(echo_frames.size(), 32u);
    // The echo is expected as the second label. `at` throws if a key has fewer than two, which
    // fails the test instead of reading past the end.
    EXPECT_EQ(english(echo_key.labels.at(1).label), "Echo");
    EXPECT_TRUE(
        std::ranges::all_of(echo_frames, [](const FrameRecord& f) { return f.geometry.has_value(); }));
  }

  auto siemens = read_dicom_header(corvane::testing::testdata("dicom/dcm_qa_enh/Siemens/XA10/6_4.dcm"));
  ASSERT_TRUE(siemens) << siemens.error().long_form();
  EXPECT_EQ(english_labels(only_stack(*siemens).first),
            (std::vector<std::string>{"Phase 4", "Echo 30", "Stack 1"}));
}

TEST_F(DicomHeaderTest, EveryTestFileGivesAHeaderOrAnError) {
  std::size_t headers = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(corvane::testing::testdata("dicom"))) {
    // The walk also returns folders, which are not to be read as headers.
    if (!entry.is_regular_file()) {
      continue;
    }
    SCOPED_TRACE(entry.path().string());
    auto header = read_dicom_header(entry.path());
    // A file may fail to read, as long as it gives an error with some text; this test asks for no
    // particular outcome per file.
    if (!header) {
      EXPECT_FALSE(header.error().long_form().empty());
      continue;
    }
    ++headers;
    // These strings may come from files in various character sets, so the reader has to deliver
    // UTF-8 whatever the source. The labels are checked in English, where text from the file
    // appears verbatim.
    for (const auto& text : {header->study_uid, header->series_uid, header->sop_instance_uid,
                             std::string(header->study_label.display_in(1)),
                             std::string(header->series_label.display_in(1)), *header->modality}) {
      EXPECT_TRUE(is_valid_utf8(text)) << text;
    }
    for (const auto& [key, frames] : header->stacks) {
      // A stack exists because a frame was put into it, so an empty one would break callers that
      // take the first record.
      EXPECT_FALSE(frames.empty());
      for (const auto& label : key.labels) {
        EXPECT_TRUE(is_valid_utf8(label.value));
      }
    }
  }
  // Without this bound the test would pass even if each file failed to read, since errors are
  // accepted above.
  EXPECT_GT(headers, 200u);
}

}  // namespace
}  // namespace corvane::dicom
