// The study index build: stack order, labels and phases, the transfer syntax set, and the texts and
// comparison of stack dimensions.
#include "dicom/scan_index.h"

#include <gtest/gtest.h>

#include "dicom/toolkit.h"

namespace corvane::dicom {
namespace {

DimensionLabel phase(std::string value) {
  return {LocalizedText::localized("时相", "Phase"), std::move(value)};
}
DimensionLabel echo(std::string value) {
  return {LocalizedText::localized("回波", "Echo"), std::move(value)};
}

FrameRecord frame(std::string file, std::string transfer_syntax, std::int32_t instance) {
  FrameRecord record;
  record.path = std::make_shared<const std::filesystem::path>(std::move(file));
  record.transfer_syntax = std::make_shared<const std::string>(std::move(transfer_syntax));
  record.instance_number = instance;
  return record;
}

std::string english(const LocalizedText& text) {
  return std::string(text.display_in(1));
}

class DicomIndexTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initialize_dicom_toolkit(); }
};

TEST_F(DicomIndexTest, OrdersLabelsAndNumbersStacks) {
  StackMap stacks;
  stacks[StackKey{false, {phase("2"), echo("1")}}].push_back(frame("b", "1.2.840.10008.1.2.1", 1));
  stacks[StackKey{false, {phase("10")}}].push_back(frame("c", "1.2.840.10008.1.2", 1));
  stacks[StackKey{false, {phase("1")}}].push_back(frame("d", "1.2.840.10008.1.2.1", 1));
  stacks[StackKey{false, {phase("1.5")}}].push_back(frame("e", "1.2.840.10008.1.2.1", 1));
  stacks[StackKey{false, {phase(" 1")}}].push_back(frame("f", "1.2.840.10008.1.2.1", 1));
  stacks[StackKey{true, {}}].push_back(frame("g", "1.2.840.10008.1.2.4.50", 1));
  auto& unlabelled = stacks[StackKey{false, {}}];
  unlabelled.push_back(frame("h", "1.2.840.10008.1.2.1", 2));
  unlabelled.push_back(frame("i", "1.2.840.10008.1.2.1", 1));

  SeriesEntry entry{LocalizedText::verbatim("Head"), 4, std::make_shared<const std::string>("CT"),
                    std::move(stacks)};
  const DicomSeries series = build_dicom_series("1.2.3", std::move(entry));

  struct Expected {
    const char* label;
    std::optional<std::int32_t> phase;
    bool reference;
    std::size_t dimensions;
  };
  // Phase values compare as text; the unlabelled stack names the modality since the series has reference
  // images; the reference stack comes last.
  const Expected expected[] = {
      {"CT slices", std::nullopt, false, 0},
      {"Phase  1", std::nullopt, false, 0},
      {"Phase 1", 1, false, 0},
      {"Phase 1.5", std::nullopt, false, 0},
      {"Phase 10", 10, false, 0},
      {"Phase 2 · Echo 1", 2, false, 1},
      {"Reference images", std::nullopt, true, 0},
  };
  ASSERT_EQ(series.stacks.size(), std::size(expected));
  for (std::size_t i = 0; i < series.stacks.size(); ++i) {
    const DicomStack& stack = series.stacks[i];
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(english(stack.label), expected[i].label);
    EXPECT_EQ(stack.phase, expected[i].phase);
    EXPECT_EQ(stack.reference, expected[i].reference);
    EXPECT_EQ(stack.dimension_labels.size(), expected[i].dimensions);
  }
  EXPECT_EQ(series.stacks[5].dimension_labels, (std::vector<DimensionLabel>{echo("1")}));
  EXPECT_EQ(series.stacks[5].label.display_in(0), "时相 2 · 回波 1");
  // Frames are put in display order.
  EXPECT_EQ(*series.stacks[0].frames[0].path, "i");
  EXPECT_EQ(
      english(series.stacks[0].order_label),
      "Inconsistent or missing geometry. Sorted by stack position, instance number, then frame number.");

  EXPECT_EQ(series.series_uid, "1.2.3");
  EXPECT_EQ(english(series.label), "Head");
  EXPECT_EQ(series.series_number, 4);
  std::vector<std::string> syntaxes;
  for (const auto& syntax : series.transfer_syntaxes) {
    syntaxes.push_back(*syntax);
  }
  EXPECT_EQ(syntaxes,
            (std::vector<std::string>{"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.4.50"}));
}

TEST_F(DicomIndexTest, UnlabelledStackWithoutReferenceImagesIsTheOriginalAcquisition) {
  StackMap stacks;
  stacks[StackKey{false, {}}].push_back(frame("a", "1.2.840.10008.1.2", 1));
  std::set<std::shared_ptr<const std::string>, SharedTextLess> syntaxes;
  const auto built = build_series_stacks(std::move(stacks), false, "CT", syntaxes);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(english(built[0].label), "Original acquisition");
  EXPECT_EQ(built[0].label.display_in(0), "原始采集");
}

TEST(DicomDimensionLabels, FormatsJoinsSplitsAndCompares) {
  const std::vector<DimensionLabel> labels = {echo("2"),
                                              {LocalizedText::verbatim("B-value"), "1000"},
                                              phase("3"),
                                              {LocalizedText::verbatim("Phase"), "4"}};
  EXPECT_EQ(format_dimension_labels(labels, 1),
            (std::vector<std::string>{"Echo 2", "B-value 1000", "Phase 3", "Phase 4"}));
  EXPECT_EQ(format_dimension_labels(labels, 0),
            (std::vector<std::string>{"回波 2", "B-value 1000", "时相 3", "Phase 4"}));
  EXPECT_EQ(join_dimension_labels(labels, 1), "Echo 2 · B-value 1000 · Phase 3 · Phase 4");
  EXPECT_EQ(join_dimension_labels({}, 1), "");

  // A Verbatim "Phase" is no Phase label.
  const auto [phases, others] = split_phase_labels(labels);
  EXPECT_EQ(phases, (std::vector<DimensionLabel>{phase("3")}));
  EXPECT_EQ(others, (std::vector<DimensionLabel>{labels[0], labels[1], labels[3]}));

  struct Case {
    const char* name;
    std::vector<DimensionLabel> a;
    std::vector<DimensionLabel> b;
    bool equal;
  };
  const Case cases[] = {
      {"same", {phase("1"), echo("2")}, {phase("1"), echo("2")}, true},
      {"both empty", {}, {}, true},
      {"other value", {phase("1")}, {phase("2")}, false},
      {"one longer", {phase("1")}, {phase("1"), echo("2")}, false},
      {"verbatim against localized", {{LocalizedText::verbatim("Phase"), "1"}}, {phase("1")}, false},
      {"other English text", {{LocalizedText::localized("时相", "Phases"), "1"}}, {phase("1")}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dimension_labels_equal(c.a, c.b), c.equal) << c.name;
  }
}

TEST(DicomDimensionLabels, ReadsPhaseValues) {
  const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
      {"1", 1},
      {"+7", 7},
      {"-3", -3},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"0x1", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(parse_phase_value(text), value) << text;
  }
}

}  // namespace
}  // namespace corvane::dicom
