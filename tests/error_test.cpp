// Bilingual texts, the per-thread language byte and the three forms of an error chain.
#include <gtest/gtest.h>

#include <thread>

#include "error.h"

namespace corvane {
namespace {

using LT = LocalizedText;

// The flags 2 and 3 show that higher bits are ignored: 2 has a lowest bit of 0 and gives Chinese,
// 3 has 1 and gives English.
TEST(LocalizedText, DisplaysByLowestBitOfLanguageFlag) {
  const LT verbatim = LT::verbatim("file.svs");
  const LT localized = LT::localized("中文", "English");
  struct Case {
    std::uint8_t flag;
    std::string_view localized;
  } cases[] = {{0, "中文"}, {1, "English"}, {2, "中文"}, {3, "English"}};
  for (const Case& c : cases) {
    LanguageScope scope(c.flag);
    EXPECT_EQ(verbatim.display(), "file.svs") << int(c.flag);
    EXPECT_EQ(localized.display(), c.localized) << int(c.flag);
    // Formatting a text with fmt follows the same flag as display().
    EXPECT_EQ(fmt::format("{}", localized), c.localized);
  }
}

TEST(LocalizedText, FreshThreadStartsInChinese) {
  // Set on the parent thread to prove that a new thread does not inherit it.
  language_flag() = 1;
  std::string seen;
  // The text is copied into a string inside the thread, and join() makes sure it is written before
  // the test reads it.
  std::thread([&] { seen = std::string(LT::localized("中", "en").display()); }).join();
  EXPECT_EQ(seen, "中");
  // Puts the flag back, because later tests on this thread, such as the one on localized layers,
  // expect Chinese at their start.
  language_flag() = 0;
}

TEST(LocalizedText, OrderIsVerbatimFirstThenChineseThenEnglish) {
  // The kind of text decides before its content, otherwise "zzz" would sort after "a".
  EXPECT_LT(LT::verbatim("zzz"), LT::localized("a", "a"));
  EXPECT_LT(LT::localized("a", "b"), LT::localized("a", "c"));
  // The Chinese text decides first: "ab" is greater than "a", so the English "a" and "z" are not
  // consulted.
  EXPECT_GT(LT::localized("ab", "a"), LT::localized("a", "z"));
  EXPECT_LT(LT::verbatim("a"), LT::verbatim("ab"));
  // Built at run time so that it lies in other memory than the literal; equality has to compare
  // characters, not addresses.
  const std::string owned = std::string("sa") + "me";
  EXPECT_EQ(LT::verbatim("same"), LT::verbatim(owned));
  EXPECT_FALSE(LT::verbatim("same") < LT::verbatim(owned));
}

TEST(LocalizedText, DebugFormNamesVariantAndQuotesTexts) {
  EXPECT_EQ(LT::verbatim("a\"b").debug(), R"(Verbatim("a\"b"))");
  EXPECT_EQ(LT::localized("中", "en\n").debug(), R"(Localized("中", "en\n"))");
}

// Takes the messages from the outermost to the cause and builds from the end: for A, B, C the
// error starts as C and is wrapped in B, then in A. The list must not be empty, since the last
// message is read at once.
Error chain(std::initializer_list<const char*> messages) {
  auto it = std::rbegin(messages);
  Error error(LT::verbatim(*it));
  for (++it; it != std::rend(messages); ++it) {
    error = std::move(error).context(LT::verbatim(*it));
  }
  return error;
}

TEST(Error, FormsOfAChain) {
  struct Case {
    const char* name;
    Error error;
    std::string short_form;
    std::string long_form;
    std::string debug_form;
  };
  // The debug form numbers causes only when there are two or more. Further lines of a cause are
  // indented to line up with its first line, four spaces without a number and seven with one.
  Case cases[] = {
      {"single message", chain({"A"}), "A", "A", "A"},
      {"one cause", chain({"A", "B"}), "A", "A: B", "A\n\nCaused by:\n    B"},
      {"two causes", chain({"A", "B", "C"}), "A", "A: B: C", "A\n\nCaused by:\n    0: B\n    1: C"},
      {"multi-line single cause", chain({"A", "B1\nB2"}), "A", "A: B1\nB2",
       "A\n\nCaused by:\n    B1\n    B2"},
      {"multi-line numbered cause", chain({"A", "B", "C1\nC2"}), "A", "A: B: C1\nC2",
       "A\n\nCaused by:\n    0: B\n    1: C1\n       C2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.short_form(), c.short_form) << c.name;
    EXPECT_EQ(c.error.long_form(), c.long_form) << c.name;
    EXPECT_EQ(c.error.debug_form(), c.debug_form) << c.name;
    EXPECT_EQ(fmt::format("{}", c.error), c.short_form) << c.name;
    EXPECT_EQ(fmt::format("{:#}", c.error), c.long_form) << c.name;
  }
}

TEST(Error, NumbersRightAlignedInFiveColumns) {
  Error error(LT::verbatim("deep"));
  // Eleven wraps give twelve messages. The outermost stands alone at the top, so the causes run
  // from 0 to 10 and "deep" gets the first two-digit number.
  for (int i = 0; i < 11; ++i) {
    error = std::move(error).context(LT::verbatim("m"));
  }
  const std::string debug = error.debug_form();
  EXPECT_NE(debug.find("\n    0: m\n"), std::string::npos);
  EXPECT_NE(debug.find("\n   10: deep"), std::string::npos);
}

TEST(Error, LocalizedLayersFollowTheLanguageAtDisplay) {
  Error error = Error(LT::localized("原因", "cause")).context(LT::localized("外层", "outer"));
  EXPECT_EQ(error.long_form(), "外层: 原因");
  // The error was built before the switch, so the language is chosen when it is formatted, for
  // each layer of the chain.
  LanguageScope scope(1);
  EXPECT_EQ(error.long_form(), "outer: cause");
}

TEST(Error, FreezingRendersBothLanguagesAndRestoresTheFlag) {
  Error error = Error(LT::localized("原因", "cause")).context(LT::localized("外层", "outer"));
  // Starts from English so that a flag left at Chinese after the rendering would be noticed.
  language_flag() = 1;
  EXPECT_EQ(format_bilingual(error), LT::localized("外层: 原因", "outer: cause"));
  EXPECT_EQ(language_flag(), 1);
  EXPECT_EQ(format_bilingual_with_name(error, "a.dcm"),
            LT::localized("a.dcm: 外层: 原因", "a.dcm: outer: cause"));
  EXPECT_EQ(language_flag(), 1);
  language_flag() = 0;
}

TEST(Error, ContextOnResultsAndCancellation) {
  Result<int> ok = 5;
  // A success passes through with its value and the context is dropped; only a failure is wrapped.
  EXPECT_EQ(*with_context(std::move(ok), LT::verbatim("x")), 5);
  Result<int> failed = fail(LT::verbatim("inner"));
  auto wrapped = with_context(std::move(failed), LT::verbatim("outer"));
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().long_form(), "outer: inner");
  EXPECT_EQ(cancelled_error().message(), LT::localized("读取已取消", "Read canceled"));
  EXPECT_FALSE(never_cancel());
}

}  // namespace
}  // namespace corvane
