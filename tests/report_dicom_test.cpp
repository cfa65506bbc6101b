// The DICOM lines of the inspection report: first, middle and last frame of every stack, value ranges as a
// peer decode gives them, and frame errors written at once with the last one as the exit error.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "report.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/testdata.h"

namespace corvane {
namespace {

TEST(ReportDicom, FramesOfAStack) {
  EXPECT_EQ(report_frame_indices(1), (std::vector<std::size_t>{0}));
  EXPECT_EQ(report_frame_indices(2), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(report_frame_indices(5), (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_TRUE(report_frame_indices(0).empty());
}

TEST(ReportDicom, SeriesLines) {
  // The ranges are those of pydicom's decode of the same files: stored values through the modality transform,
  // padding left out.
  const auto run = testing::run_viewer_program({"--inspect", testing::testdata("dicom/series/GE")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string order = "空间投影（患者坐标）";
  const std::string lines =
      "CT · 原始采集 · frame 1/28 · 512 × 512 · 16 bits · [-1023.0, 1712.0] HU · 1.2.840.10008.1.2.1 · " +
      order + "\nCT · 原始采集 · frame 15/28 · 512 × 512 · 16 bits · [-1023.0, 1735.0] HU · " +
      "1.2.840.10008.1.2.1 · " + order +
      "\nCT · 原始采集 · frame 28/28 · 512 × 512 · 16 bits · [-1023.0, 1032.0] HU · " +
      "1.2.840.10008.1.2.1 · " + order + "\n";
  ASSERT_EQ(run.out.rfind("first image ", 0), 0u) << run.out;
  EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), lines);
}

TEST(ReportDicom, AFailingFrameIsWrittenAtOnceAndEndsTheReportWithStatusOne) {
  testing::TempFolder folder;
  const std::string bytes = testing::read_file_text(testing::testdata("dicom/series/GE/01.dcm"));
  folder.write("a.dcm", bytes);
  // The same image with its pixel data cut short: the header reads, the frame does not decode.
  // It gets a SOP Instance UID of its own, so the scan keeps both files.
  std::string truncated = bytes.substr(0, bytes.size() - 1000);
  const std::size_t uid = truncated.find(std::string("\x08\x00\x18\x00UI", 6));
  ASSERT_NE(uid, std::string::npos);
  truncated[uid + 8] = truncated[uid + 8] == '1' ? '2' : '1';
  folder.write("b.dcm", truncated);
  const auto run = testing::run_viewer_program({"--inspect", folder.path()});
  EXPECT_EQ(run.status, 1);
  const std::size_t first = run.err.find('\n');
  ASSERT_NE(first, std::string::npos) << run.err;
  // The frame's long form at once, then "Error: " with the same error in debug form when the report ends.
  const std::string frame_error = run.err.substr(0, first);
  EXPECT_EQ(frame_error.rfind("图像", 0), std::string::npos) << "the report adds no frame context";
  const std::string outer = frame_error.substr(0, frame_error.find(": "));
  EXPECT_EQ(run.err.substr(first + 1, 7 + outer.size()), "Error: " + outer) << run.err;
  EXPECT_NE(run.out.find("first image "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace corvane
