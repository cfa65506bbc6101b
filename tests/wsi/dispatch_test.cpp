// The slide open dispatch: its whole table of outcomes over crafted files and scripted readers, real slides
// through the program's readers, and the inspection report of real slides.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fake_openslide/fake_openslide.h"
#include "support/run_program.h"
#include "support/testdata.h"
#include "wsi/dispatch.h"
#include "wsi/fake_slide.h"

namespace corvane::wsi {
namespace {

using corvane::testing::testdata;

// What a scripted reader answers.
enum class Answer { Slide, None, Error };

// Readers that answer as told, name their slide or error after themselves, and record the order of calls.
SlideReaders scripted_readers(Answer kfb, Answer openslide, Answer tiff, std::string& calls) {
  // Every scripted slide is a 1 × 1 single-level fake with a fresh script. Only format_name
  // differs, and describe() prints it, so the outcome string tells which reader's slide came back.
  const auto slide = [](const char* name) {
    Slide s = corvane::testing::fake_slide({{1, 1}}, std::make_shared<corvane::testing::FakeSlideScript>());
    s.format_name = name;
    return s;
  };
  // The lambdas copy the answers and the slide maker but hold calls by reference, so the caller's
  // string must outlive the returned readers.
  return SlideReaders{
      [=, &calls](const std::filesystem::path&) -> Result<Slide> {
        // Each reader appends its name and one space before it answers, so a call that ends in an
        // error is recorded too. OpenSlide followed by TIFF leaves "openslide tiff ".
        calls += "kfb ";
        if (kfb == Answer::Slide) {
          return slide("kfb");
        }
        // This reader has no way to say "not recognised": its result is a slide or an error, so
        // Answer::None would end here as error K as well. The same holds for the TIFF reader
        // below.
        return fail(LocalizedText::verbatim("K"));
      },
      [=, &calls](const std::filesystem::path&) -> Result<std::optional<Slide>> {
        calls += "openslide ";
        if (openslide == Answer::Slide) {
          return slide("openslide");
        }
        if (openslide == Answer::None) {
          // An empty optional is a success without a slide. It stands for "not recognised", which
          // the dispatch must tell apart from the error below.
          return std::optional<Slide>();
        }
        // The error has two layers: a plain cause and an outer message in two languages. The table
        // can then check both that the outer text follows the language and that the cause
        // survives.
        return fail(Error::plain("E cause").context(LocalizedText::localized("E 中", "E outer")));
      },
      [=, &calls](const std::filesystem::path&) -> Result<Slide> {
        calls += "tiff ";
        if (tiff == Answer::Slide) {
          return slide("tiff");
        }
        // Two layers here as well, so "T: T cause" in an expected value shows that the whole chain
        // came through.
        return fail(Error::plain("T cause").context(LocalizedText::verbatim("T")));
      },
  };
}

// Folds the three possible results into one string, so a table row needs a single comparison.
// Errors are prefixed with "error: " and keep their full chain of messages.
std::string describe(const Result<std::optional<Slide>>& opened) {
  if (!opened) {
    return "error: " + opened.error().long_form();
  }
  return *opened ? "slide " + (*opened)->format_name : "none";
}

// Signatures that hold a zero byte must come in with an explicit length, as in
// string_view("II*\0", 4), because a bare literal would end at the first zero. A size below the
// signature's length would cut it.
std::string padded(std::string_view start, std::size_t size) {
  std::string bytes(start);
  bytes.resize(size, '\x01');
  return bytes;
}

// A TIFF-like preamble followed by "DICM" at 128: a DICOM file that no TIFF reader should see.
std::string dicom_with_tiff_preamble(std::size_t size) {
  // The four signature bytes plus 124 filler bytes put "DICM" at bytes 128 to 131. A size under
  // 132 would therefore cut the marker, and a larger one only adds filler behind it.
  std::string bytes = padded(std::string_view("II*\0", 4), 128) + "DICM";
  bytes.resize(size, '\x02');
  return bytes;
}

// Each row is written to disk and opened once in each language, then checked twice: for the
// outcome and for the exact sequence of readers called.
TEST(SlideDispatch, OutcomeTable) {
  using enum Answer;
  const std::string tiff_le = padded(std::string_view("II*\0", 4), 64);
  const std::string png = padded("\x89PNG\r\n\x1a\n", 64);
  const std::string kfb = padded(std::string_view("\0\0\0\0KFB", 7), 64);
  // The three answers are what each reader would say if it were called. Readers that should stay
  // untouched mostly answer Slide, so a wrong fallthrough shows up as a slide: after "KFB reader's
  // error" both others would have succeeded.
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    Answer kfb;
    Answer openslide;
    Answer tiff;
    const char* calls;
    const char* expected;
  } cases[] = {
      // The KFB signature decides alone, whatever the extension.
      {"KFB signature", "x.svs", kfb, Slide, Slide, Slide, "kfb", "slide kfb"},
      {"KFB reader's error", "x.tif", kfb, Error, Slide, Slide, "kfb", "error: K"},
      {"seven bytes are enough", "x", std::string("\0\0\0\0KFB", 7), Slide, Slide, Slide, "kfb", "slide kfb"},
      {"six bytes are not", "x", std::string("\0\0\0\0KF", 6), Slide, None, Slide, "openslide", "none"},
      // OpenSlide's slide wins.
      {"OpenSlide slide", "x.tif", tiff_le, Slide, Slide, Slide, "openslide", "slide openslide"},
      {"OpenSlide slide without magic", "x.png", png, Slide, Slide, Slide, "openslide", "slide openslide"},
      // Not recognised: TIFF magic goes to the TIFF reader, whose error stands unchanged.
      {"not recognised, TIFF magic", "x.svs", tiff_le, Slide, None, Slide, "openslide tiff", "slide tiff"},
      {"not recognised, TIFF error", "x.bak", tiff_le, Slide, None, Error, "openslide tiff",
       "error: T: T cause"},
      {"big-endian BigTIFF", "x", padded(std::string_view("MM\0+", 4), 8), Slide, None, Slide,
       "openslide tiff", "slide tiff"},
      {"not recognised, no magic", "x.tif", png, Slide, None, Slide, "openslide", "none"},
      // OpenSlide error with TIFF magic: a TIFF name or none goes to the TIFF reader.
      {"error, magic, no extension", "x", tiff_le, Slide, Error, Slide, "openslide tiff", "slide tiff"},
      {"error, magic, x.TIF", "x.TIF", padded(std::string_view("II+\0", 4), 4), Slide, Error, Error,
       "openslide tiff", "error: OpenSlide：{E}: T: T cause"},
      {"error, magic, x.tiff", "x.tiff", padded(std::string_view("MM\0*", 4), 5), Slide, Error, Error,
       "openslide tiff", "error: OpenSlide：{E}: T: T cause"},
      {"error, magic, hidden .tif is no extension", ".tif", tiff_le, Slide, Error, Slide, "openslide tiff",
       "slide tiff"},
      {"error, magic, x.tiff.bak", "x.tiff.bak", tiff_le, Slide, Error, Slide, "openslide",
       "error: {E}: E cause"},
      {"error, magic, x.ndpi", "x.ndpi", tiff_le, Slide, Error, Slide, "openslide", "error: {E}: E cause"},
      // OpenSlide error without magic: only OpenSlide's own extensions report it.
      {"error, no magic, x.svs", "x.svs", png, Slide, Error, Slide, "openslide", "error: {E}: E cause"},
      {"error, no magic, x.MRXS", "x.MRXS", png, Slide, Error, Slide, "openslide", "error: {E}: E cause"},
      {"error, no magic, x.png", "x.png", png, Slide, Error, Slide, "openslide", "none"},
      {"error, no magic, empty file", "x.tif", "", Slide, Error, Slide, "openslide", "none"},
      {"three bytes have no magic", "x.tif", std::string("II*", 3), Slide, Error, Slide, "openslide", "none"},
      // "DICM" at 128 takes away the TIFF magic only when all 132 bytes are there.
      {"DICM at 128, 132 bytes", "x.tif", dicom_with_tiff_preamble(132), Slide, Error, Slide, "openslide",
       "none"},
      {"DICM at 128, longer file", "x", dicom_with_tiff_preamble(4096), Slide, None, Slide, "openslide",
       "none"},
      {"131 bytes keep the magic", "x.tif", dicom_with_tiff_preamble(132).substr(0, 131), Slide, Error, Slide,
       "openslide tiff", "slide tiff"},
  };
  // E's outer message is shown in the thread's language, also inside the context put over T.
  for (const auto& [language, outer] : {std::pair{1, "E outer"}, std::pair{0, "E 中"}}) {
    // The scope lasts for the whole pass over the table, so opening the file and turning its error
    // into text both happen in the same language.
    LanguageScope scope(static_cast<std::uint8_t>(language));
    for (const Case& c : cases) {
      // File names such as x.tif recur in the table, so each row gets its own folder.
      corvane::testing::TempFolder dir;
      const auto path = dir.write(c.file, c.bytes);
      std::string calls;
      const std::string outcome =
          describe(open_slide_with(path, scripted_readers(c.kfb, c.openslide, c.tiff, calls)));
      // "{E}" stands for OpenSlide's outer message, which depends on the language. In the English
      // pass "error: OpenSlide：{E}: T: T cause" becomes "error: OpenSlide：E outer: T: T cause".
      // Rows without the mark are compared as written.
      std::string expected = c.expected;
      if (const auto at = expected.find("{E}"); at != std::string::npos) {
        expected.replace(at, 3, outer);
      }
      EXPECT_EQ(outcome, expected) << c.name;
      // Drops the space after the last reader's name. The check is needed because pop_back on an
      // empty string is undefined, and calls is empty if no reader ran.
      if (!calls.empty()) {
        calls.pop_back();
      }
      EXPECT_EQ(calls, c.calls) << c.name;
    }
  }
}

// All three readers would answer with a slide, so an error can only come from the dispatch itself,
// and the empty call record confirms that it came before any reader.
TEST(SlideDispatch, FileErrorsComeFirst) {
  corvane::testing::TempFolder dir;
  struct Case {
    // The second path is the temporary folder itself. Both expected texts are the bare system
    // message, with no context put in front.
    std::filesystem::path path;
    const char* expected;
  } cases[] = {
      {dir.path() / "missing.svs", "error: No such file or directory"},
      {dir.path(), "error: Is a directory"},
  };
  for (const Case& c : cases) {
    std::string calls;
    EXPECT_EQ(describe(open_slide_with(c.path,
                                       scripted_readers(Answer::Slide, Answer::Slide, Answer::Slide, calls))),
              c.expected);
    EXPECT_EQ(calls, "");
  }
}

// Real files whose road through the dispatch does not reach the TIFF pyramid reader.
TEST(SlideDispatch, RealFilesThroughTheProgramsReaders) {
  // The readers are the real ones here, so no calls are recorded and only the outcome is compared.
  // A "none" row means that the file was turned down without an error.
  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {"wsi/real/CMU-1-Small-Region.svs", "slide OpenSlide · aperio"},
      {"wsi/real/test3-DAPI-2-(387).ndpi", "slide OpenSlide · hamamatsu"},
      {"wsi/openslide-python/unreadable.svs", "slide OpenSlide · aperio"},
      {"wsi/openslide-python/\U0001F610.svs", "slide OpenSlide · aperio"},
      {"wsi/generated/cmu1sr_jpeg_256.tif", "slide OpenSlide · generic-tiff"},
      {"wsi/openslide-python/boxes.png", "none"},
      {"wsi/openslide-python/boxes_0.dcm", "none"},
      {"dicom/pydicom/CT_small.dcm", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(open_slide(testdata(c.file))), c.expected) << c.file;
  }
}

TEST(SlideDispatch, InspectReportOfRealSlides) {
  struct Case {
    const char* file;
    const char* summary;
    // Name and size of each associated image, in the order in which the report must print them. An
    // empty list means that the report ends after its four fixed lines.
    std::vector<std::string> associated;
  } cases[] = {
      {"wsi/real/CMU-1-Small-Region.svs",
       "OpenSlide · aperio · 2220 × 2967 · 1 levels · ICC false",
       {"label: 387 × 463", "macro: 1280 × 431", "thumbnail: 574 × 768"}},
      {"wsi/real/test3-DAPI-2-(387).ndpi",
       "OpenSlide · hamamatsu · 3968 × 4864 · 7 levels · ICC false",
       {"macro: 1188 × 406"}},
      {"wsi/generated/cmu1sr_jpeg_256.tif",
       "OpenSlide · generic-tiff · 2220 × 2967 · 5 levels · ICC false",
       {}},
  };
  for (const Case& c : cases) {
    // The report is taken from the program's standard output, so this covers the command line
    // option as well as the slide code.
    const auto run = corvane::testing::run_viewer_program({"--inspect", testdata(c.file).string()});
    EXPECT_EQ(run.status, 0) << c.file << run.err;
    EXPECT_EQ(run.err, "") << c.file;
    std::vector<std::string> lines;
    // Only text that ends in a newline counts as a line. An unfinished last line would be dropped
    // and make the count below fail.
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(run.out.substr(start, end - start));
    }
    // Stops the test before lines is indexed below. The first slide needs 4 + 3 = 7 lines, the
    // last one just 4.
    ASSERT_EQ(lines.size(), 4 + c.associated.size()) << c.file << "\n" << run.out;
    EXPECT_EQ(lines[0], c.summary);
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the prefix is not compared.
    EXPECT_EQ(lines[1].rfind("preview: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("detail: 256 × 256 · ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("edge: ", 0), 0u) << lines[3];
    for (std::size_t i = 0; i < c.associated.size(); ++i) {
      // The separator after the size closes the number: without it "387 × 463" would also accept a
      // height of 4630.
      EXPECT_EQ(lines[4 + i].rfind(c.associated[i] + " · ", 0), 0u) << lines[4 + i];
    }
  }
}

}  // namespace
}  // namespace corvane::wsi
