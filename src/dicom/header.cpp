// Header reading: one DICOM file, opened header only, turned into its identifiers, labels and frame records.
// Per-frame attributes are looked up in the frame's functional groups, then the shared ones, then the top
// level.
#include "dicom/header.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <fmt/format.h>

#include "dicom/open.h"
#include "dicom/toolkit.h"
#include "paths.h"

namespace corvane::dicom {

// Labels are compared position by position and the first difference decides. When one list is a
// prefix of the other the shorter comes first, so an empty list precedes every non-empty one.
std::strong_ordering compare_dimension_labels(std::span<const DimensionLabel> a,
                                              std::span<const DimensionLabel> b) {
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

// Turns HHMMSS text with an optional fraction into seconds since midnight: "101530.25" gives 10 *
// 3600 + 15 * 60 + 30.25 = 36930.25. The seconds are required, and text that doesn't parse as a
// whole gives no value rather than a partial one.
std::optional<double> parse_acquisition_time(std::string_view text) {
  // Five characters guarantee two full two-character fields and a non-empty rest. The lambda below
  // indexes field[0] and field[1] without checking, so it relies on this.
  if (text.size() < 5) {
    return std::nullopt;
  }
  // Two decimal digits, or a plus sign and one digit.
  const auto two_digits = [](std::string_view field) -> std::optional<int> {
    const bool plus = field[0] == '+';
    if (!(plus || (field[0] >= '0' && field[0] <= '9')) || field[1] < '0' || field[1] > '9') {
      return std::nullopt;
    }
    return plus ? field[1] - '0' : (field[0] - '0') * 10 + (field[1] - '0');
  };
  const auto hour = two_digits(text.substr(0, 2));
  const auto minute = two_digits(text.substr(2, 2));
  std::string_view rest = text.substr(4);
  // std::from_chars accepts no leading plus, so one is dropped here. It stays when another sign
  // follows, which makes "+-5" fail instead of being read as -5.
  if (rest.size() > 1 && rest[0] == '+' && rest[1] != '-' && rest[1] != '+') {
    rest.remove_prefix(1);
  }
  double seconds = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
  // The end check refuses trailing text: in "10:15:30" or "101530Z" the number would stop early,
  // or a field would already have failed.
  if (!hour || !minute || error != std::errc() || end != rest.data() + rest.size()) {
    return std::nullopt;
  }
  // Seconds below 61 leave room for a leap second such as 60.5. The range test is negated as a
  // whole so that NaN, which std::from_chars can produce from text, is refused too.
  if (*hour > 23 || *minute > 59 || !(seconds >= 0 && seconds < 61)) {
    return std::nullopt;
  }
  return *hour * 3600.0 + *minute * 60.0 + seconds;
}

namespace {

// The file meta's UIDs keep their leading characters; only trailing white space and NULs go.
std::string meta_uid(DcmFileFormat& object, const DcmTagKey& tag) {
  OFString raw;
  if (object.getMetaInfo()->findAndGetOFStringArray(tag, raw).bad()) {
    return {};
  }
  std::string text = lossy_utf8(std::string_view(raw.c_str(), raw.length()));
  // UIDs are padded to even length with a NUL, which would otherwise defeat the exact comparison
  // in is_secondary_capture. The cast is needed because std::isspace is undefined for negative
  // char values.
  while (!text.empty() && (text.back() == '\0' || std::isspace(static_cast<unsigned char>(text.back())))) {
    text.pop_back();
  }
  return text;
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

bool is_secondary_capture(std::string_view sop_class) {
  // Secondary Capture Image Storage and its four multi-frame variants. Whole strings are compared,
  // so the empty text meta_uid returns on failure matches none of them.
  static constexpr std::array<std::string_view, 5> classes = {
      "1.2.840.10008.5.1.4.1.1.7", "1.2.840.10008.5.1.4.1.1.7.1", "1.2.840.10008.5.1.4.1.1.7.2",
      "1.2.840.10008.5.1.4.1.1.7.3", "1.2.840.10008.5.1.4.1.1.7.4"};
  return std::ranges::find(classes, sop_class) != classes.end();
}

// Dimension pointers that another label or the geometric order already covers.
bool is_covered_dimension(const DcmTagKey& tag) {
  // Labels are part of the stack key. A label that changes with slice position would pull the
  // slices of one volume into separate keys, while echo time, stack and temporal position get
  // their labels in frame_labels already.
  static const std::array<DcmTagKey, 7> covered = {
      DCM_EffectiveEchoTime, DCM_ImagePositionPatient,  DCM_ImageOrientationPatient, DCM_SliceLocation,
      DCM_StackID,           DCM_InStackPositionNumber, DCM_TemporalPositionIndex};
  return std::ranges::find(covered, tag) != covered.end();
}

// What every frame of one file has in common.
struct FileContext {
  // The context borrows the dataset and its sequence items, so the opened object must outlive it.
  explicit FileContext(DcmItem& top_level) : top(top_level) {}
  DcmItem& top;
  DcmItem* shared = nullptr;
  // Indexed by frame number. The list may be shorter than the frame count; build_frame then passes
  // a null item and lookups rely on the remaining levels.
  std::vector<DcmItem*> per_frame_items;
  // Entry i belongs to value i of a frame's dimension index. An empty entry keeps its place so
  // that later pairs stay aligned.
  std::vector<std::optional<DcmTagKey>> dimension_pointers;
  bool colour = false;
  bool secondary_capture = false;
  // Filled once by header_of before the frame loop; build_frame copies it and adds what differs
  // per frame.
  FrameRecord common;
};

std::optional<SliceGeometry> frame_geometry(const FileContext& file, DcmItem* per_frame) {
  // A missing type counts as BIPED. With any other type the patient axes have a different meaning,
  // so the frame gets no geometry.
  if (const auto type = read_trimmed_string(file.top, DCM_AnatomicalOrientationType);
      type && *type != "BIPED") {
    return std::nullopt;
  }
  // Orientation and position are looked up separately, so a frame can combine an orientation
  // shared by the whole file with a position of its own.
  DcmItem* orientation_set = find_functional_group_element(
      file.top, file.shared, per_frame, DCM_PlaneOrientationSequence, DCM_ImageOrientationPatient);
  DcmItem* position_set = find_functional_group_element(file.top, file.shared, per_frame,
                                                        DCM_PlanePositionSequence, DCM_ImagePositionPatient);
  if (orientation_set == nullptr || position_set == nullptr) {
    return std::nullopt;
  }
  const auto orientation = read_f64_values(*orientation_set, DCM_ImageOrientationPatient);
  const auto position = read_f64_triple(*position_set, DCM_ImagePositionPatient);
  if (!orientation || orientation->size() != 6 || !position) {
    return std::nullopt;
  }
  SliceGeometry geometry;
  std::copy_n(orientation->begin(), 3, geometry.row_cosines.begin());
  std::copy_n(orientation->begin() + 3, 3, geometry.column_cosines.begin());
  geometry.position = *position;
  const auto& r = geometry.row_cosines;
  const auto& c = geometry.column_cosines;
  // Both direction vectors must have unit length and be perpendicular, within 0.002 on the dot
  // products. A row of (0.9995, 0, 0) gives 0.99900025 and passes; (0.998, 0, 0) gives 0.996004
  // and fails. The negated form also refuses NaN.
  if (!(std::abs(dot(r, r) - 1) < 0.002) || !(std::abs(dot(c, c) - 1) < 0.002) ||
      !(std::abs(dot(r, c)) < 0.002)) {
    return std::nullopt;
  }
  return geometry;
}

// Tries three sources in order of meaning. Only Pixel Spacing sets patient_pixel_spacing, because
// imager spacing is measured at the detector and an aspect ratio is a proportion without a unit;
// those two affect display_spacing alone.
void fill_spacing(const FileContext& file, DcmItem* per_frame, FrameRecord& record) {
  const auto positive = [](const std::optional<std::array<double, 2>>& pair) {
    return pair && (*pair)[0] > 0 && (*pair)[1] > 0;
  };
  if (DcmItem* holder = find_functional_group_element(file.top, file.shared, per_frame,
                                                      DCM_PixelMeasuresSequence, DCM_PixelSpacing)) {
    // A spacing with a zero, negative or NaN part doesn't end the search; the next source is
    // tried.
    if (const auto spacing = read_f64_pair(*holder, DCM_PixelSpacing); positive(spacing)) {
      record.patient_pixel_spacing = spacing;
      record.display_spacing = spacing;
      return;
    }
  }
  // Once an imager pair can be read the search ends, even when its values aren't positive. The
  // aspect ratio is used only when there is no such pair.
  if (const auto imager = read_f64_pair(file.top, DCM_ImagerPixelSpacing)) {
    if (positive(imager)) {
      record.display_spacing = imager;
    }
    return;
  }
  if (const auto aspect = read_f64_pair(file.top, DCM_PixelAspectRatio); positive(aspect)) {
    record.display_spacing = aspect;
  }
}

std::optional<std::string> diffusion_direction(const FileContext& file, DcmItem* per_frame) {
  DcmItem* diffusion =
      per_frame != nullptr ? first_sequence_item(*per_frame, DCM_MRDiffusionSequence) : nullptr;
  // The shared group is consulted only when the frame has no diffusion sequence at all. A frame
  // sequence without a gradient item yields no direction.
  if (diffusion == nullptr && file.shared != nullptr) {
    diffusion = first_sequence_item(*file.shared, DCM_MRDiffusionSequence);
  }
  DcmItem* gradient = diffusion != nullptr
                          ? first_sequence_item(*diffusion, DCM_DiffusionGradientDirectionSequence)
                          : nullptr;
  if (gradient == nullptr) {
    return std::nullopt;
  }
  const auto direction = read_f64_triple(*gradient, DCM_DiffusionGradientOrientation);
  if (!direction) {
    return std::nullopt;
  }
  // The text serves as a label value, so fixed decimals make directions that agree to five places
  // equal: 0.70710678 and 0.7071068 both become 0.70711.
  return fmt::format("{:.5f}/{:.5f}/{:.5f}", (*direction)[0], (*direction)[1], (*direction)[2]);
}

// Builds the labels that separate one stack from another. They are added in a fixed order because
// compare_dimension_labels works by position; an attribute without a value adds no label.
std::vector<DimensionLabel> frame_labels(const FileContext& file, DcmItem* per_frame, DcmItem* content,
                                         const std::vector<std::int32_t>& dimension_index) {
  std::vector<DimensionLabel> labels;
  const auto add = [&](LocalizedText label, std::optional<std::string> value) {
    if (value) {
      labels.push_back(DimensionLabel{std::move(label), *std::move(value)});
    }
  };

  // The frame's own temporal index wins; the top-level identifier is the fallback.
  std::optional<std::string> phase;
  if (content != nullptr) {
    phase = read_trimmed_string(*content, DCM_TemporalPositionIndex);
  }
  if (!phase) {
    phase = read_trimmed_string(file.top, DCM_TemporalPositionIdentifier);
  }
  add(LocalizedText::localized("时相", "Phase"), std::move(phase));

  // Sources from most to least specific: the effective echo time, then the top-level echo numbers,
  // then the top-level echo time. The first that has a value is used.
  std::optional<std::string> echo;
  if (DcmItem* holder = find_functional_group_element(file.top, file.shared, per_frame, DCM_MREchoSequence,
                                                      DCM_EffectiveEchoTime)) {
    echo = read_trimmed_string(*holder, DCM_EffectiveEchoTime);
  }
  if (!echo) {
    echo = read_trimmed_string(file.top, DCM_EchoNumbers);
  }
  if (!echo) {
    echo = read_trimmed_string(file.top, DCM_EchoTime);
  }
  add(LocalizedText::localized("回波", "Echo"), std::move(echo));

  if (DcmItem* holder = find_functional_group_element(file.top, file.shared, per_frame,
                                                      DCM_MRDiffusionSequence, DCM_DiffusionBValue)) {
    add(LocalizedText::verbatim("b"), read_trimmed_string(*holder, DCM_DiffusionBValue));
  }
  add(LocalizedText::localized("扩散方向", "Diffusion direction"), diffusion_direction(file, per_frame));
  if (content != nullptr) {
    add(LocalizedText::localized("堆栈", "Stack"), read_trimmed_string(*content, DCM_StackID));
  }

  // Pointers and index values come from different sequences and may differ in number, so only
  // complete pairs are read.
  const std::size_t pairs = std::min(file.dimension_pointers.size(), dimension_index.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const auto& pointer = file.dimension_pointers[i];
    if (!pointer || is_covered_dimension(*pointer)) {
      continue;
    }
    const std::string tag = fmt::format("({:04X},{:04X})", pointer->getGroup(), pointer->getElement());
    // The number is the pointer's place in the file counted from 1, skipped pointers included. If
    // the first is covered, the second is still "Dimension 2" followed by its tag.
    labels.push_back(DimensionLabel{localized_format("维度 {} {}", "Dimension {} {}", i + 1, tag),
                                    std::to_string(dimension_index[i])});
  }
  return labels;
}

// The record of frame k and its stack key.
std::pair<StackKey, FrameRecord> build_frame(const FileContext& file, std::uint32_t k) {
  DcmItem* per_frame = k < file.per_frame_items.size() ? file.per_frame_items[k] : nullptr;
  DcmItem* content =
      per_frame != nullptr ? first_sequence_item(*per_frame, DCM_FrameContentSequence) : nullptr;

  FrameRecord record = file.common;
  record.frame = k;
  if (content != nullptr) {
    // Without index values the list is empty, and frame_labels then adds no dimension labels.
    record.dimension_index =
        read_int_values(*content, DCM_DimensionIndexValues).value_or(std::vector<std::int32_t>{});
    record.in_stack_position = read_int_element(*content, DCM_InStackPositionNumber);
  }
  record.geometry = frame_geometry(file, per_frame);
  fill_spacing(file, per_frame, record);

  StackKey key;
  // Needs record.geometry, so it must follow frame_geometry. Colour frames, and secondary captures
  // without a usable geometry, become reference frames and carry no labels.
  key.reference = file.colour || (file.secondary_capture && !record.geometry);
  if (!key.reference) {
    key.labels = frame_labels(file, per_frame, content, record.dimension_index);
  }
  return {std::move(key), std::move(record)};
}

// The header of an opened object.
Result<DicomFileHeader> header_of(DcmFileFormat& object, const std::filesystem::path& path) {
  DcmItem& top = *object.getDataset();

  const auto columns = read_int_element(top, DCM_Columns);
  const auto rows = read_int_element(top, DCM_Rows);
  // The lower bound also keeps the casts to unsigned further down from wrapping a negative size
  // into a huge one.
  if (!columns || !rows || *columns < 1 || *rows < 1) {
    return fail(
        LocalizedText::localized("DICOM 对象缺少二维图像尺寸", "DICOM object has no valid image dimensions"));
  }
  auto study_uid = read_trimmed_string(top, DCM_StudyInstanceUID);
  if (!study_uid) {
    return fail(LocalizedText::localized("DICOM 图像缺少 Study Instance UID",
                                         "DICOM image is missing its Study Instance UID"));
  }
  auto series_uid = read_trimmed_string(top, DCM_SeriesInstanceUID);
  if (!series_uid) {
    return fail(LocalizedText::localized("DICOM 图像缺少 Series Instance UID",
                                         "DICOM image is missing its Series Instance UID"));
  }
  // Unlike the study and series UIDs, a missing instance UID is tolerated and left empty.
  std::string sop_instance_uid = read_trimmed_string(top, DCM_SOPInstanceUID).value_or(std::string());

  const auto first_text = [&](const DcmTagKey& a, const DcmTagKey& b) {
    auto text = read_trimmed_string(top, a);
    return text ? text : read_trimmed_string(top, b);
  };
  const auto study_text = first_text(DCM_StudyDescription, DCM_StudyDate);
  LocalizedText study_label =
      study_text ? LocalizedText::verbatim(*study_text) : LocalizedText::localized("检查", "Study");
  const auto series_text = first_text(DCM_SeriesDescription, DCM_ProtocolName);
  LocalizedText series_label =
      series_text ? LocalizedText::verbatim(*series_text) : LocalizedText::localized("序列", "Series");

  // Held by shared pointer so that up to 100000 frame records refer to one string instead of each
  // holding a copy.
  auto modality = std::make_shared<const std::string>(
      read_trimmed_string(top, DCM_Modality).value_or(std::string("DICOM")));
  auto transfer_syntax = std::make_shared<const std::string>(meta_uid(object, DCM_TransferSyntaxUID));
  const auto instance_number = read_int_element(top, DCM_InstanceNumber);

  // A file without a readable frame count has one frame; an explicit 0 is refused. The upper limit
  // bounds the loop and the memory below, since the count comes from the file.
  const std::int32_t frame_count = read_int_element(top, DCM_NumberOfFrames).value_or(1);
  if (frame_count < 1 || frame_count > 100000) {
    return fail(LocalizedText::localized("DICOM 图像帧数超出索引预算",
                                         "DICOM image exceeds the frame indexing limit"));
  }

  FileContext file(top);
  file.per_frame_items = sequence_items(top, DCM_PerFrameFunctionalGroupsSequence);
  file.shared = first_sequence_item(top, DCM_SharedFunctionalGroupsSequence);
  file.dimension_pointers = read_dimension_pointers(sequence_items(top, DCM_DimensionIndexSequence));

  FrameRecord& common = file.common;
  common.path = std::make_shared<const std::filesystem::path>(path);
  if (auto frame_of_reference = read_trimmed_string(top, DCM_FrameOfReferenceUID)) {
    common.frame_of_reference = std::make_shared<const std::string>(*std::move(frame_of_reference));
  }
  if (const auto time = read_trimmed_string(top, DCM_AcquisitionTime)) {
    common.acquisition_time = parse_acquisition_time(*time);
  }
  common.instance_number = instance_number;
  common.transfer_syntax = transfer_syntax;
  common.modality = modality;
  common.columns = static_cast<std::uint32_t>(*columns);
  common.rows = static_cast<std::uint32_t>(*rows);

  auto sop_class = read_trimmed_string(top, DCM_SOPClassUID);
  // The SOP class in the dataset takes precedence; the file meta is read only when the dataset has
  // none.
  file.secondary_capture =
      is_secondary_capture(sop_class ? *sop_class : meta_uid(object, DCM_MediaStorageSOPClassUID));
  // More than one sample per pixel means colour. With one sample the photometric interpretation
  // decides, so PALETTE COLOR also counts as colour; when that is missing too, the file is treated
  // as grayscale.
  if (const auto samples = read_int_element(top, DCM_SamplesPerPixel); samples && *samples > 1) {
    file.colour = true;
  } else if (const auto photometric = read_trimmed_string(top, DCM_PhotometricInterpretation)) {
    file.colour = *photometric != "MONOCHROME1" && *photometric != "MONOCHROME2";
  }

  // Frames with equal keys gather in one stack, in the order the file stores them; nothing here
  // sorts them by position.
  std::map<StackKey, std::vector<FrameRecord>> stacks;
  for (std::int32_t k = 0; k < frame_count; ++k) {
    auto [key, record] = build_frame(file, static_cast<std::uint32_t>(k));
    stacks[std::move(key)].push_back(std::move(record));
  }

  return DicomFileHeader{*std::move(study_uid),       *std::move(series_uid),
                         std::move(sop_instance_uid), std::move(study_label),
                         std::move(series_label),     read_int_element(top, DCM_SeriesNumber),
                         std::move(modality),         std::move(stacks)};
}

}  // namespace

Result<DicomFileHeader> read_dicom_header(const std::filesystem::path& path) {
  auto opened = open_dicom_with_recovery(path, true);
  if (!opened) {
    return std::unexpected(std::move(opened.error()));
  }
  // The opened object lives until this function returns, which keeps the dataset items borrowed by
  // FileContext valid while header_of runs.
  return guard_toolkit([&] { return header_of(**opened, path); });
}

}  // namespace corvane::dicom
