// The folder scan: real study folders and enhanced files, unreadable files and their warnings, repeated
// instances and walk order, links and special files, cancellation, the file and frame limits, and the
// single-file fallback of the program's open chain.
#include "dicom/scan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <fmt/format.h>

#include "dicom/dicom_bytes.h"
#include "dicom/pixels.h"
#include "dicom/scan_index.h"
#include "dicom/toolkit.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/testdata.h"

namespace corvane::dicom {
namespace {

namespace fs = std::filesystem;
using corvane::testing::TempFolder;
using corvane::testing::testdata;
// A text in English and in Chinese.
using Texts = std::pair<std::string, std::string>;

// Passing 1 asks for the English text directly, so the result does not depend on the language flag
// of the thread; 0 asks for the Chinese one.
std::string english(const LocalizedText& text) {
  return std::string(text.display_in(1));
}

// One line per stack: "study / series (modality) / stack ×frames", in index order.
std::vector<std::string> outline(const DicomScan& scan) {
  // The walk keeps the order of the index, so comparing the lines with an expected list checks the
  // sorting of studies, series and stacks as well as their labels.
  std::vector<std::string> lines;
  for (const DicomStudy& study : scan.studies) {
    for (const DicomSeries& series : study.series) {
      for (const DicomStack& stack : series.stacks) {
        // The modality is dereferenced without a check, so a series outlined here must have one;
        // write_image sets MR for that reason among others. The count is of frames, not files: one
        // file with three frames gives ×3.
        lines.push_back(fmt::format("{} / {} ({}) / {} ×{}", english(study.label), english(series.label),
                                    *series.modality, english(stack.label), stack.frames.size()));
      }
    }
  }
  return lines;
}

// The order of the warnings is kept, since tests compare the list whole or by position.
std::vector<std::string> english_warnings(const DicomScan& scan) {
  std::vector<std::string> out;
  for (const auto& warning : scan.warnings) {
    out.push_back(english(warning));
  }
  return out;
}

// A two-by-two MR image; each field left empty is left out of the file.
struct Image {
  // With these defaults two images fall into the same study and series unless a test changes the
  // UIDs. The SOP Instance UID stays empty, and an image without one is not treated as a repeat,
  // so default images can sit side by side.
  std::string study = "1.2.3";
  std::string series = "1.2.3.1";
  std::string sop;
  std::string study_description;
  std::string series_description;
  std::string instance;
  std::string frames;
};

void write_image(const fs::path& path, const Image& image) {
  DcmFileFormat file;
  DcmDataset& set = *file.getDataset();
  set.putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  // Each key is held by value: the DCM_* names expand to temporaries.
  const std::pair<DcmTagKey, const std::string&> texts[] = {
      {DCM_StudyInstanceUID, image.study},
      {DCM_SeriesInstanceUID, image.series},
      {DCM_SOPInstanceUID, image.sop},
      {DCM_StudyDescription, image.study_description},
      {DCM_SeriesDescription, image.series_description},
      {DCM_InstanceNumber, image.instance},
      {DCM_NumberOfFrames, image.frames},
  };
  for (const auto& [tag, text] : texts) {
    if (!text.empty()) {
      set.putAndInsertString(tag, text.c_str());
    }
  }
  set.putAndInsertString(DCM_Modality, "MR");
  set.putAndInsertUint16(DCM_Rows, 2);
  set.putAndInsertUint16(DCM_Columns, 2);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
}

// GoogleTest builds a new fixture object for each test, so the folder member is not shared between
// tests; the toolkit setup runs once for the whole suite, before its first test.
class DicomScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initialize_dicom_toolkit(); }

  // Scans without cancellation. Tests that count or trigger cancel checks call scan_dicom_folder
  // themselves.
  Result<std::shared_ptr<const DicomScan>> scan(const fs::path& path, ScanLimits limits = {}) {
    return scan_dicom_path(path, never_cancel, limits);
  }
  // The failure of a scan in English and in Chinese.
  Texts failure(const fs::path& path, ScanLimits limits = {}) {
    // One scan supplies both texts, so the English and the Chinese message are known to come from
    // the same error.
    auto result = scan(path, limits);
    if (result) {
      // ASSERT macros cannot be used in a function that returns a value. ADD_FAILURE records the
      // problem, and the pair of empty strings returned then fails the caller's comparison too.
      ADD_FAILURE() << "the scan of " << path << " did not fail";
      return {};
    }
    return {english(result.error().message()), std::string(result.error().message().display_in(0))};
  }

  TempFolder dir;
};

// Runs the report entry point on the stored data and compares complete results. The expected lists
// are ordered, so a change in sorting, labelling or stack splitting shows up as a difference here.
TEST_F(DicomScanTest, IndexesRealStudyFolders) {
  struct Case {
    const char* path;
    std::vector<std::string> outline;
    std::vector<std::string> warnings;
    // Counted apart from the warnings because many skipped files give none: the first case skips
    // 60 files and warns about one.
    std::uint64_t skipped;
  };
  const Case cases[] = {
      // Four patients and six studies among DICOMDIR files, a README and images without dimensions; series
      // UIDs in byte order (…0.10 before …0.6).
      {"dicom/pydicom/dicomdirtests",
       {
           "20010101 / Scout (CT) / Original acquisition ×2",
           "20010101 / SmartScore - Gated 0.5 sec (CT) / Original acquisition ×5",
           "XR C Spine Comp Min 4 Views / Cervical LAT (CR) / Original acquisition ×1",
           "XR C Spine Comp Min 4 Views / Cervical OBLI 1 (CR) / Original acquisition ×1",
           "XR C Spine Comp Min 4 Views / Cervical OBLI 2 (CR) / Original acquisition ×1",
           "CT, HEAD/BRAIN WO CONTRAST / Routine Brain (CT) / Original acquisition ×4",
           "Brain-MRA / ANGIO Projected from   C (MR) / Echo 6.000000e+00 ×7",
           "Brain-MRA / FAST LOCALIZER (MR) / Phase 1 · Echo 3.700000e+00 ×1",
           "Brain-MRA / T/S/C RF FAST PILOT (MR) / Phase 1 · Echo 1.250000e+01 ×3",
           "Brain / FAST LOCALIZER (MR) / Phase 1 · Echo 3.700000e+00 ×1",
           "Brain / T/S/C RF FAST PILOT (MR) / Phase 1 · Echo 1.250000e+01 ×3",
           "Carotids / FAST LOCALIZER (MR) / Phase 1 · Echo 3.700000e+00 ×1",
           "Carotids / FAST LOCALIZER (MR) / Phase 1 · Echo 3.700000e+00 ×1",
       },
       {"DICOMDIR-empty.dcm: DICOM object has no valid image dimensions"},
       60},
      // The tilted GE series, the Philips folder of extension-less files with DIRFILE indexes and a surview
      // whose reference images come last, and the MR volume.
      {"dicom/series",
       {
           "BRAIN / FSE PD AXIAL OBL (MR) / Echo 1 ×20",
           "HEAD / Series (CT) / Original acquisition ×28",
           "1A TRAUMA/PLAIN HEAD DM / 1A TRAUMA/PLAIN HEAD DM /Head (CT) / Original acquisition ×1",
           "1A TRAUMA/PLAIN HEAD DM / Exam Summary (CT) / CT slices ×3",
           "1A TRAUMA/PLAIN HEAD DM / Exam Summary (CT) / Reference images ×3",
           "1A TRAUMA/PLAIN HEAD DM / STD BRAIN 5MM (CT) / Original acquisition ×28",
       },
       {},
       4},
      // Enhanced multi-frame objects split into stacks by their dimensions: one file, and a folder of four.
      {"dicom/dcm_qa_enh/Philips/IM_0027_fMAP.dcm",
       {
           "20180526 / B0 NS (MR) / Phase 1 · Echo 0 · Stack 1 · Dimension 3 (2005,106E) 5 · Dimension 4 "
           "(2005,1011) 18 ×32",
           "20180526 / B0 NS (MR) / Phase 1 · Echo 1.52 · Stack 1 · Dimension 3 (2005,106E) 2 · Dimension 4 "
           "(2005,1011) 0 ×32",
       },
       {},
       0},
      {"dicom/dcm_qa_enh/Siemens",
       {
           "20181022 / REST1 w SMS PF7-8 (MR) / Phase 1 · Echo 30 · Stack 1 ×6",
           "20181022 / REST1 w SMS PF7-8 (MR) / Phase 2 · Echo 30 · Stack 1 ×6",
           "20181022 / REST1 w SMS PF7-8 (MR) / Phase 3 · Echo 30 · Stack 1 ×6",
           "20181022 / REST1 w SMS PF7-8 (MR) / Phase 4 · Echo 30 · Stack 1 ×6",
       },
       {},
       0},
  };
  // Cases are checked in turn, with the path in the trace. An ASSERT inside the loop ends the
  // whole test, so cases after a failed scan do not run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = scan_dicom_folder_for_report(testdata(c.path));
    ASSERT_TRUE(result) << result.error().long_form();
    const DicomScan& index = **result;
    EXPECT_EQ(outline(index), c.outline);
    EXPECT_EQ(english_warnings(index), c.warnings);
    EXPECT_EQ(index.skipped_files, c.skipped);
    for (const auto& study : index.studies) {
      for (const auto& series : study.series) {
        EXPECT_FALSE(series.transfer_syntaxes.empty());
        for (const auto& stack : series.stacks) {
          for (const auto& frame : stack.frames) {
            // A fatal check, because a frame refers to its path and transfer syntax through
            // pointers and the next line uses the second one.
            ASSERT_TRUE(frame.path && frame.transfer_syntax);
            // The set kept for a series has to cover the syntax of each of its frames; otherwise
            // code that reads the set alone would miss one.
            EXPECT_TRUE(series.transfer_syntaxes.contains(frame.transfer_syntax));
          }
        }
      }
    }
  }

  // The Siemens phases carry their numbers apart from the other dimensions.
  auto siemens = scan_dicom_folder_for_report(testdata("dicom/dcm_qa_enh/Siemens"));
  ASSERT_TRUE(siemens);
  // Stacks are ordered by phase here, so index 1 is the stack outlined above as "Phase 2 · Echo 30
  // · Stack 1".
  const DicomStack& second = (*siemens)->studies[0].series[0].stacks[1];
  EXPECT_EQ(second.phase, 2);
  // The joined labels are that same label without "Phase 2", which shows that the phase is not
  // stored a second time among the other dimensions.
  EXPECT_EQ(join_dimension_labels(second.dimension_labels, 1), "Echo 30 · Stack 1");
}

// Separates two results of a bad file: it is counted as skipped in each case, but a warning needs
// either a DICOM file extension or an error text that speaks of a DICOM image.
TEST_F(DicomScanTest, UnreadableFilesAreSkippedAndSomeWarned) {
  // A short text, whose error names no DICOM image.
  const std::string junk = "not a DICOM file";
  // A folder without files is a failure, not a successful scan with an empty index.
  fs::create_directories(dir.file("empty"));
  EXPECT_EQ(failure(dir.file("empty")), Texts("No DICOM images found. Files scanned: 0",
                                              "目录未找到可列出的 DICOM 图像（检查 0 个文件）"));

  // All three files count as scanned, but a.txt and b.jpg are passed over silently. The message
  // therefore ends with the warning for c.dcm although that file comes last.
  for (const char* name : {"a.txt", "b.jpg", "c.dcm"}) {
    dir.write(fs::path("three") / name, junk);
  }
  EXPECT_EQ(failure(dir.file("three")),
            Texts("No DICOM images found. Files scanned: 3: c.dcm: Unrecognized DICOM header",
                  "目录未找到可列出的 DICOM 图像（检查 3 个文件）: c.dcm: 文件头无法识别为 DICOM"));

  struct Case {
    const char* name;
    bool warned;
  };
  // The extension is compared without regard to case and has to match whole: "X.DCM" warns,
  // "x.dcmx" does not. Only the last extension counts, so "x.dcm.bak" is silent, and ".dcm" is a
  // name without an extension in the sense of std::filesystem.
  const Case cases[] = {
      {"X.DCM", true},        {"x.Ima", true}, {"x.DICOM", true}, {"x.dcm.bak", false},
      {"noextension", false}, {".dcm", false}, {"x.dcmx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case keeps the files of one case out of the counts of the next.
    const fs::path folder = fs::path("ext") / c.name;
    dir.write(folder / c.name, junk);
    // One readable image makes the scan succeed. With the junk file alone it would return the "no
    // images" error, and there would be no index whose warnings could be counted.
    write_image(dir.file(folder / "good"), {});
    auto result = scan(dir.file(folder));
    ASSERT_TRUE(result) << result.error().long_form();
    EXPECT_EQ((*result)->warnings.size(), c.warned ? 1u : 0u);
    EXPECT_EQ((*result)->skipped_files, 1u);
  }

  // An image without a Study Instance UID, whose error does.
  Image no_study;
  // The file is named "missing", without an extension, so the warning can only come from the
  // wording of its error.
  no_study.study.clear();
  write_image(dir.file("uid/missing"), no_study);
  write_image(dir.file("uid/good"), {});
  auto missing = scan(dir.file("uid"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(english_warnings(**missing),
            std::vector<std::string>{"missing: DICOM image is missing its Study Instance UID"});
  EXPECT_EQ((*missing)->warnings[0].display_in(0), "missing: DICOM 图像缺少 Study Instance UID");

  // At most eight warnings; every failed file is counted.
  for (int i = 1; i <= 9; ++i) {
    // The names 1.dcm to 9.dcm sort by digit and "good" follows them, so the failures are met in
    // numeric order.
    dir.write(fmt::format("nine/{}.dcm", i), junk);
  }
  write_image(dir.file("nine/good"), {});
  auto nine = scan(dir.file("nine"));
  ASSERT_TRUE(nine);
  ASSERT_EQ((*nine)->warnings.size(), 8u);
  // rfind with position 0 tests for a prefix. Index 7 holds 8.dcm, so the first eight failures are
  // kept and the ninth is the one left out.
  EXPECT_EQ(english((*nine)->warnings[7]).rfind("8.dcm: ", 0), 0u);
  // 9.dcm is missing from the warnings but still counted, so the limit on warnings does not hide
  // how many files failed.
  EXPECT_EQ((*nine)->skipped_files, 9u);
  EXPECT_EQ((*nine)->studies.size(), 1u);
}

TEST_F(DicomScanTest, FilesTheToolkitCannotParseAreSkipped) {
  struct Case {
    const char* name;
    corvane::testing::DicomBytes bytes;
  };
  const Case cases[] = {
      {"throws.dcm", corvane::testing::directory_record_data_set(std::string(34, 'A'))},
      {"nested.dcm", corvane::testing::nested_sequences(6000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fs::path("unparsed") / c.name;
    dir.write(folder / c.name, c.bytes.bytes);
    write_image(dir.file(folder / "good"), {});
    auto result = scan(dir.file(folder));
    ASSERT_TRUE(result) << result.error().long_form();
    EXPECT_EQ((*result)->skipped_files, 1u);
    EXPECT_EQ((*result)->warnings.size(), 1u);
    EXPECT_EQ((*result)->studies.size(), 1u);
  }

  // A file whose reads fail with an operating-system error.
  const fs::path folder = dir.file("unreadable");
  write_image(folder / "good", {});
  fs::create_symlink("/proc/self/clear_refs", folder / "clear_refs.dcm");
  auto result = scan(folder);
  ASSERT_TRUE(result) << result.error().long_form();
  EXPECT_EQ((*result)->skipped_files, 1u);
  EXPECT_EQ((*result)->studies.size(), 1u);
}

TEST_F(DicomScanTest, FilesWithUnknownVrsOpenLikeTheImagesTheyWereMadeFrom) {
  struct Case {
    const char* file;
    // The image it was made from; none for a file that must still be refused.
    const char* made_from;
    std::string_view error = {};
  };
  const Case cases[] = {
      // A private element of VR XX whose value reads as the Directory Record Sequence's tag.
      {"dicom/fuzz-findings/unknown-vr-value-like-directory-tag.dcm",
       "dicom/ts-matrix/CTImage.dcm_JPEGProcess14SV1TransferSyntax_1.2.840.10008.1.2.4.70.dcm"},
      // Re-saved with a (0000,0000) element of VR 00 00 at the start of the data set.
      {"dicom/fuzz-findings/zero-vr-element-after-meta.dcm", "dicom/series/volume/brain_001.dcm"},
      {"dicom/fuzz-findings/toolkit-throws-out-of-range.dcm", nullptr, "Invalid DICOM directory record type"},
  };
  PixelObjectCache cache;
  for (const auto& c : cases) {
    const fs::path file = testdata(c.file);
    const fs::path folder = dir.file(file.stem());
    dir.link(folder / file.filename(), file);
    if (c.made_from == nullptr) {
      SCOPED_TRACE(c.file);
      auto single = scan(file);
      ASSERT_FALSE(single);
      EXPECT_EQ(english(single.error().chain().back()), c.error);
      const auto [in_folder, chinese] = failure(folder);
      EXPECT_NE(in_folder.find(c.error), std::string::npos) << in_folder;
      continue;
    }
    auto source = scan(testdata(c.made_from));
    ASSERT_TRUE(source) << source.error().long_form();
    const FrameRecord& expected = (*source)->studies[0].series[0].stacks[0].frames[0];
    auto expected_frame = decode_dicom_frame(cache, expected);
    ASSERT_TRUE(expected_frame) << expected_frame.error().long_form();
    const FrameValues expected_pixels = std::get<std::shared_ptr<const GrayFrame>>(*expected_frame)->pixels;
    for (const fs::path& path : {file, folder}) {
      SCOPED_TRACE(path.string());
      auto opened = scan(path);
      ASSERT_TRUE(opened) << opened.error().long_form();
      EXPECT_EQ((*opened)->skipped_files, 0u);
      ASSERT_EQ(outline(**opened).size(), 1u);
      const FrameRecord& record = (*opened)->studies[0].series[0].stacks[0].frames[0];
      EXPECT_EQ(*record.modality, *expected.modality);
      EXPECT_EQ(*record.transfer_syntax, *expected.transfer_syntax);
      EXPECT_EQ(record.columns, expected.columns);
      EXPECT_EQ(record.rows, expected.rows);
      EXPECT_EQ(record.geometry, expected.geometry);
      EXPECT_EQ(record.patient_pixel_spacing, expected.patient_pixel_spacing);
      auto frame = decode_dicom_frame(cache, record);
      ASSERT_TRUE(frame) << frame.error().long_form();
      // Bit for bit, padding included.
      const FrameValues& pixels = std::get<std::shared_ptr<const GrayFrame>>(*frame)->pixels;
      ASSERT_EQ(pixels.size(), expected_pixels.size());
      EXPECT_EQ(std::memcmp(pixels.data(), expected_pixels.data(), pixels.size() * sizeof(float)), 0);
    }
  }
}

TEST_F(DicomScanTest, MissingPathsAndSingleFiles) {
  // The walker's error is the only warning.
  const auto [missing, missing_chinese] = failure(dir.file("nothing"));
  // The path was never a file that could be counted, hence 0 files scanned, while the walker's
  // error fills the place of the first warning.
  EXPECT_EQ(missing, fmt::format("No DICOM images found. Files scanned: 0: {}: No such file or directory",
                                 dir.file("nothing").string()));

  // A single file that does not read fails at once, whatever its name.
  for (const char* name : {"note.txt", "plain"}) {
    const fs::path file = dir.write(name, "not a DICOM file");
    auto result = scan(file);
    ASSERT_FALSE(result);
    const auto chain = result.error().chain();
    // The chain runs from the outer context to the cause. Its length is asserted first because
    // both entries are indexed below.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(english(chain[0]), "Couldn\u2019t open DICOM image");
    EXPECT_EQ(chain[0].display_in(0), "无法打开 DICOM 影像");
    EXPECT_EQ(english(chain[1]), "Unrecognized DICOM header");
  }

  // A good file is one study with one series.
  Image multi;
  multi.frames = "3";
  write_image(dir.file("one.dcm"), multi);
  auto one = scan(dir.file("one.dcm"));
  ASSERT_TRUE(one) << one.error().long_form();
  // Without descriptions the labels fall back to "Study" and "Series". The single file gives ×3
  // because its frames are counted one by one.
  EXPECT_EQ(outline(**one), std::vector<std::string>{"Study / Series (MR) / Original acquisition ×3"});
}

// The files differ in their descriptions, so the labels show which file was read first, and the
// paths of the kept frames show which copy of a repeated instance was used.
TEST_F(DicomScanTest, RepeatedInstancesWalkOrderAndFirstFileLabels) {
  // Walk order is A (with its contents), B.dcm, a.dcm: capitals first, files and folders interleaved.
  Image first;
  first.sop = "1.2.3.1.1";
  first.study_description = "first study";
  first.series_description = "first series";
  first.instance = "1";
  write_image(dir.file("root/A/x.dcm"), first);
  // The copy keeps the study, series and SOP Instance UIDs and changes only the texts and the
  // instance number. If a later copy won, its texts would appear in the outline.
  Image repeat = first;
  repeat.study_description = "later study";
  repeat.series_description = "later series";
  repeat.instance = "2";
  write_image(dir.file("root/B.dcm"), repeat);
  write_image(dir.file("root/a.dcm"), repeat);
  // Files without a SOP Instance UID are never taken for repeats.
  Image anonymous = repeat;
  // These files still carry the series UID of the first image, so they join that series although
  // their description says "later series".
  anonymous.sop.clear();
  write_image(dir.file("root/c1"), anonymous);
  write_image(dir.file("root/c2"), anonymous);
  // Series UIDs in byte order: 1.2.10 before 1.2.9.
  Image other_series = repeat;
  other_series.sop = "1.2.3.2.1";
  for (const char* uid : {"1.2.9", "1.2.10"}) {
    other_series.series = uid;
    // Lengthening the UID gives 1.2.3.2.11 and then 1.2.3.2.111. Were it the same for both files,
    // the second would be dropped as a repeat and its series would not appear.
    other_series.sop += "1";
    write_image(dir.file(fmt::format("root/s{}", uid)), other_series);
  }

  auto result = scan(dir.file("root"));
  ASSERT_TRUE(result) << result.error().long_form();
  const DicomScan& index = **result;
  // The middle series has three frames: A/x.dcm, c1 and c2, with B.dcm and a.dcm dropped as
  // repeats. The study label comes from A/x.dcm even for the series that other files brought in.
  EXPECT_EQ(outline(index), (std::vector<std::string>{
                                "first study / later series (MR) / Original acquisition ×1",
                                "first study / first series (MR) / Original acquisition ×3",
                                "first study / later series (MR) / Original acquisition ×1",
                            }));
  // The outer two lines of the outline are identical, so only the UIDs can prove their order. The
  // byte '1' sorts before '9', which puts 1.2.10 first although 10 is the larger number.
  EXPECT_EQ(index.studies[0].series[0].series_uid, "1.2.10");
  EXPECT_EQ(index.studies[0].series[2].series_uid, "1.2.9");
  const auto& kept = index.studies[0].series[1].stacks[0].frames;
  EXPECT_EQ(*kept[0].path, dir.file("root/A/x.dcm"));
  EXPECT_EQ(*kept[1].path, dir.file("root/c1"));
  EXPECT_EQ(*kept[2].path, dir.file("root/c2"));
  // A repeat is neither a failure nor a reason to warn; it leaves no trace in the counts.
  EXPECT_EQ(index.skipped_files, 0u);
  EXPECT_TRUE(index.warnings.empty());
}

// The tree holds one real image that can be reached by several routes, so the single frame
// expected below shows that extra routes add nothing.
TEST_F(DicomScanTest, LinksThatLoopAndSpecialFiles) {
  Image image;
  image.sop = "1.2.3.1.1";
  write_image(dir.file("root/sub/image.dcm"), image);
  // Points back to a folder above it. A walk that followed it would meet root/sub/loop again
  // without end.
  dir.link("root/sub/loop", dir.file("root"));
  dir.link("root/broken", dir.file("root/missing"));
  // A link to a file already indexed brings the same instance again.
  dir.link("root/twin", dir.file("root/sub/image.dcm"));
  // Opening a FIFO would block the scan.
  ASSERT_EQ(::mkfifo(dir.file("root/fifo").c_str(), 0600), 0);
  // A second way into sub that is not a loop, so its content is walked again. The image there is a
  // repeat, and the loop link inside is reported once more.
  dir.link("root/to-sub", dir.file("root/sub"));

  auto result = scan(dir.file("root"));
  ASSERT_TRUE(result) << result.error().long_form();
  EXPECT_EQ(outline(**result), std::vector<std::string>{"Study / Series (MR) / Original acquisition ×1"});
  // broken, sub/loop, to-sub/loop.
  EXPECT_EQ((*result)->skipped_files, 3u);
  // The three warnings belong to the three links. The FIFO appears neither here nor in the skipped
  // count: it is passed over silently.
  ASSERT_EQ((*result)->warnings.size(), 3u);
  // The names sort broken before sub and sub before to-sub, so the dead link is reported first and
  // the loop below sub second.
  EXPECT_NE(english((*result)->warnings[0]).find("broken"), std::string::npos);
  EXPECT_NE(english((*result)->warnings[1]).find("loop"), std::string::npos);

  // A root that is a link is followed.
  dir.link("root-link", dir.file("root"));
  auto linked = scan(dir.file("root-link"));
  ASSERT_TRUE(linked);
  // The same count as for the direct path shows that the walk below a linked root is the same.
  EXPECT_EQ((*linked)->skipped_files, 3u);
}

// A cancelled scan returns an error and no partial index, whichever check stops it.
TEST_F(DicomScanTest, CancellationDropsTheScan) {
  for (int i = 0; i < 5; ++i) {
    Image image;
    // Five different SOP Instance UIDs keep the files from being dropped as repeats. The remainder
    // spreads them over two folders, 0, 2 and 4 in sub0 and 1 and 3 in sub1, so the count below
    // would reveal a check made per folder.
    image.sop = fmt::format("1.2.3.1.{}", i);
    write_image(dir.file(fmt::format("root/sub{}/{}.dcm", i % 2, i)), image);
  }
  dir.link("root/broken", dir.file("root/missing"));

  // Asked once per file and once per walker error, never for a directory.
  int asked = 0;
  const CancelCheck count = [&asked] {
    ++asked;
    return false;
  };
  auto full = scan_dicom_folder(dir.file("root"), count);
  ASSERT_TRUE(full);
  // Five images and the broken link make six checks; root, sub0 and sub1 add none.
  EXPECT_EQ(asked, 6);
  EXPECT_EQ((*full)->studies[0].series[0].stacks[0].frames.size(), 5u);

  // In walk order the broken link comes first and the images follow. Stopping at 1 therefore hits
  // the walker error, at 3 an image in the middle, and at 6 the last image, when the other files
  // have already been read.
  for (const int stop_at : {1, 3, 6}) {
    SCOPED_TRACE(stop_at);
    asked = 0;
    const CancelCheck stop = [&] { return ++asked == stop_at; };
    auto cancelled = scan_dicom_folder(dir.file("root"), stop);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(english(cancelled.error().message()), "Read canceled");
    // The callback answers true on one call only, so an equal count proves that the scan stopped
    // on that answer and did not ask again.
    EXPECT_EQ(asked, stop_at);
  }
}

// Both limits are inclusive: reaching the number passes, and one more fails the whole scan instead
// of shortening the index.
TEST_F(DicomScanTest, FileAndFrameLimits) {
  // Three files, one repeated instance among them, and a folder; with a fourth file (junk) the scan fails
  // whatever that file holds.
  Image image;
  image.sop = "1.2.3.1.1";
  image.frames = "2";
  write_image(dir.file("files/1"), image);
  write_image(dir.file("files/2"), image);
  image.sop = "1.2.3.1.2";
  write_image(dir.file("files/sub/3"), image);
  // The first number limits files, the second frames. The repeated instance uses up a place among
  // the three files, while the folder sub does not.
  const ScanLimits three_files{3, 1000};
  ASSERT_TRUE(scan(dir.file("files"), three_files));
  dir.write("files/4", "junk");
  EXPECT_EQ(failure(dir.file("files"), three_files),
            Texts("Folder exceeds the file scan limit", "目录文件数量超出扫描预算"));

  // Frames are counted over the whole scan, across studies; repeated instances bring none.
  const ScanLimits four_frames{1000, 4};
  fs::remove(dir.file("files/4"));
  // File 1 brings two frames, file 2 is a repeat and brings none, and sub/3 brings two more:
  // exactly the four allowed.
  ASSERT_TRUE(scan(dir.file("files"), four_frames));
  Image other_study;
  other_study.study = "1.2.4";
  // No frame count is set, so this image adds one frame. The total of five crosses the limit
  // although neither study alone has more than four.
  write_image(dir.file("files/5"), other_study);
  EXPECT_EQ(failure(dir.file("files"), four_frames),
            Texts("Study exceeds the frame indexing limit", "检查帧数超出目录索引预算"));
  auto five_frames = scan(dir.file("files"), ScanLimits{1000, 5});
  ASSERT_TRUE(five_frames);
  EXPECT_EQ((*five_frames)->studies.size(), 2u);
}

TEST_F(DicomScanTest, NoImagesErrorTakesTheFirstWarning) {
  const LocalizedText warnings[] = {LocalizedText::localized("甲", "first"),
                                    LocalizedText::verbatim("second")};
  // The arguments are the warnings, the number of files and the language. Only the first warning
  // is appended, in the language asked for.
  EXPECT_EQ(no_dicom_images_error(warnings, 12, 1), "No DICOM images found. Files scanned: 12: first");
  EXPECT_EQ(no_dicom_images_error(warnings, 12, 0), "目录未找到可列出的 DICOM 图像（检查 12 个文件）: 甲");
  // subspan(1) moves "second" to the front. A verbatim text has no translation, so it appears
  // unchanged inside the Chinese sentence.
  EXPECT_EQ(no_dicom_images_error(std::span(warnings).subspan(1), 0, 0),
            "目录未找到可列出的 DICOM 图像（检查 0 个文件）: second");
}

// Runs the real program, to check what a user sees after the file has been tried as DICOM: status
// 1, nothing on standard output and the full chain on standard error. The two causes are those of
// a single-file scan.
TEST_F(DicomScanTest, InspectingAFileThatIsNoImageReportsTheDicomFailure) {
  const fs::path file = dir.write("notes.txt", "These are notes, not an image of any kind.\n");
  const auto run = testing::run_viewer_program({"--inspect", file.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      "Error: 影像文件无法读取\n\nCaused by:\n    0: 无法打开 DICOM 影像\n    1: 文件头无法识别为 DICOM\n");

  // The counterpart: the same option on a folder that can be indexed ends with status 0 and writes
  // no error.
  const auto folder = testing::run_viewer_program({"--inspect", testdata("dicom/series/volume").string()});
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(folder.err, "");
}

}  // namespace
}  // namespace corvane::dicom
