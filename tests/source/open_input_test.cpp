// The open chain's order and contexts, with scripted readers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "source/open_input.h"
#include "wsi/fake_slide.h"

namespace corvane::source {
namespace {

namespace fs = std::filesystem;

// Runs open_input against readers that note their names in a log, so the tests see which readers
// were asked, in what order, and which error or slide came out. The readers made by scripted
// decline or fail, and each holds the ChainLog by reference, so the log must outlive them. The
// fixture supplies a real folder, because the inputs are real files, a folder, a missing path and
// a FIFO.
struct ChainLog {
  std::vector<std::string> calls;
};

OpenReaders scripted(ChainLog& log, bool slide_error = false) {
  OpenReaders readers;
  readers.open_slide = [&log, slide_error](const fs::path&) -> Result<std::optional<wsi::Slide>> {
    log.calls.push_back("slide");
    if (slide_error) {
      return fail(LocalizedText::verbatim("slide failed"));
    }
    // An empty optional is a success that means the file is not this reader's, so the chain goes
    // on to the next one. An error would end the chain instead.
    return std::optional<wsi::Slide>();
  };
  readers.open_raster = [&log](const fs::path&) -> Result<std::optional<raster::RasterImage>> {
    log.calls.push_back("raster");
    return std::optional<raster::RasterImage>();
  };
  readers.scan_dicom = [&log](const fs::path&,
                              const CancelCheck& cancel) -> Result<std::shared_ptr<const dicom::DicomScan>> {
    // Calling the check here puts its answer in the log, which shows that the caller's own check
    // reaches the scan.
    log.calls.push_back(cancel() ? "scan(cancelled)" : "scan");
    return fail(LocalizedText::verbatim("not dicom"));
  };
  return readers;
}

class OpenInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("corvane-open-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file(const std::string& name) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir_ / name) << "junk";
    return dir_ / name;
  }
  fs::path dir_;
};

TEST_F(OpenInputTest, FileGoesThroughSlideRasterThenScanWithContextByExtension) {
  struct Case {
    const char* name;
    const char* context;
  } cases[] = {
      {"x.MRXS",
       "Unrecognized slide format. Check that the main slide file and its companion files are in the same "
       "folder"},
      {"x.vms",
       "Unrecognized slide format. Check that the main slide file and its companion files are in the same "
       "folder"},
      {"x.vmu",
       "Unrecognized slide format. Check that the main slide file and its companion files are in the same "
       "folder"},
      {"x.bin", "Couldn\u2019t read the image file"},
      {"noext", "Couldn\u2019t read the image file"},
      {"bad.\xff", "Couldn\u2019t read the image file"},
  };
  // The contexts above are English, so the language is switched for this test's scope.
  // MissingPathAndSpecialFiles has no such scope and expects Chinese texts.
  LanguageScope english(1);
  for (const Case& c : cases) {
    ChainLog log;
    auto opened = open_input(file(c.name), scripted(log), never_cancel);
    ASSERT_FALSE(opened) << c.name;
    // The context goes before the scan's own error: x.bin gives "Couldn’t read the image file: not
    // dicom".
    EXPECT_EQ(opened.error().long_form(), std::string(c.context) + ": not dicom") << c.name;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"slide", "raster", "scan"})) << c.name;
  }
}

TEST_F(OpenInputTest, FolderGoesStraightToTheScanAndReaderErrorsAreFinal) {
  ChainLog folder_log;
  // A check that is already true does not stop open_input before the scan; the scan still gets
  // called and sees it.
  auto folder = open_input(dir_, scripted(folder_log), [] { return true; });
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().long_form(), "not dicom");
  EXPECT_EQ(folder_log.calls, (std::vector<std::string>{"scan(cancelled)"}));

  ChainLog slide_log;
  auto slide = open_input(file("a.svs"), scripted(slide_log, true), never_cancel);
  ASSERT_FALSE(slide);
  EXPECT_EQ(slide.error().long_form(), "slide failed");
  // With slide_error set, the raster reader and the scan are not asked, and the error above
  // carries no context.
  EXPECT_EQ(slide_log.calls, (std::vector<std::string>{"slide"}));
}

TEST_F(OpenInputTest, MissingPathAndSpecialFiles) {
  ChainLog log;
  auto missing = open_input(dir_ / "none", scripted(log), never_cancel);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().long_form(),
            "无法访问 " + (dir_ / "none").string() + ": No such file or directory");
  const fs::path fifo = dir_ / "fifo";
  // A FIFO exists but is neither a regular file nor a folder. Opening one to read can block until
  // a writer comes, so it has to be refused before a reader touches it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto special = open_input(fifo, scripted(log), never_cancel);
  ASSERT_FALSE(special);
  EXPECT_EQ(special.error().long_form(), "请选择影像文件或 DICOM 检查目录");
  // Both calls share this log, so empty means that neither path reached a reader.
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(OpenInputTest, SlideFromTheFirstReaderIsTheResult) {
  ChainLog log;
  OpenReaders readers = scripted(log);
  auto script = std::make_shared<testing::FakeSlideScript>();
  readers.open_slide = [script](const fs::path&) -> Result<std::optional<wsi::Slide>> {
    return std::optional<wsi::Slide>(testing::fake_slide({{10, 10}}, script));
  };
  auto opened = open_input(file("s.svs"), readers, never_cancel);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(std::holds_alternative<wsi::Slide>(*opened));
}

}  // namespace
}  // namespace corvane::source
