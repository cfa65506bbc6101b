// The folder scan: a walk in name order that reads each file's header, drops repeated SOP instances, merges
// the frames into the study, series and stack maps, and builds the index once the walk is over.
#include "dicom/scan.h"

#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "dicom/scan_index.h"
#include "paths.h"
#include "platform/directory_walk.h"

namespace corvane::dicom {

namespace {

// This test only helps decide whether a failed read deserves a warning; visit passes each file to
// the header reader whatever its name. Case is folded first, so "IM1.DCM" counts, and a name with
// no extension does not.
bool has_dicom_extension(const std::filesystem::path& path) {
  const auto extension = path_extension(path);
  if (!extension) {
    return false;
  }
  const std::string lower = ascii_lower(*extension);
  return lower == "dcm" || lower == "ima" || lower == "dicom";
}

// A file that did not read earns a warning when its name or its error says it was meant to be a DICOM image.
// The error is tested in Chinese, the language both scanning threads keep.
bool warrants_warning(const std::filesystem::path& path, const Error& error) {
  return has_dicom_extension(path) ||
         error.message().display_in(0).find("DICOM 图像") != std::string_view::npos;
}

// Holds the working state of one walk. The walker feeds visit until it returns false or the
// entries run out; the caller must then look at `failure` before it calls finish.
class FolderScan {
 public:
  FolderScan(const CancelCheck& cancel, const ScanLimits& limits, bool single_file)
      : cancel_(cancel), limits_(limits), single_file_(single_file) {}

  // Takes one walk entry; false ends the walk, with `failure` set.
  bool visit(Result<platform::WalkEntry>&& entry) {
    // Entries that are not files leave before the cancel check and the file count, so folders use
    // up none of the file budget.
    if (entry && entry->kind != platform::WalkEntry::Kind::File) {
      return true;
    }
    if (cancel_()) {
      failure = cancelled_error();
      return false;
    }
    // A walker error does not end the scan. It counts as skipped but not as a scanned file, and
    // its text is kept only while there is room for warnings.
    if (!entry) {
      add_warning(format_bilingual(entry.error()));
      ++skipped_files_;
      return true;
    }
    ++files_;
    // The count rises before the test, so with a limit of 250000 the 250000th file is still read
    // and the next one fails the whole scan instead of returning a shortened index.
    if (files_ > limits_.max_files) {
      failure = localized_error("目录文件数量超出扫描预算", "Folder exceeds the file scan limit");
      return false;
    }
    return take_file(entry->path);
  }

  // The finished index, or the failure of a scan that found nothing.
  Result<std::shared_ptr<const DicomScan>> finish() && {
    if (studies_.empty()) {
      // The text is built once per language, because the count and the first warning are embedded
      // in it.
      return fail(LocalizedText::localized(no_dicom_images_error(warnings_, files_, 0),
                                           no_dicom_images_error(warnings_, files_, 1)));
    }
    // The maps and warnings are moved out of the scan, which is why finish can only be called on
    // an rvalue and should be called once.
    return std::make_shared<const DicomScan>(
        DicomScan{collect_dicom_studies(std::move(studies_)), std::move(warnings_), skipped_files_});
  }

  // Set whenever visit returns false: on cancellation, an exceeded limit, or an unreadable single
  // file.
  std::optional<Error> failure;

 private:
  bool take_file(const std::filesystem::path& path) {
    auto header = read_dicom_header(path);
    if (!header) {
      // With a single file there is nothing else to show, so its read error becomes the result;
      // within a folder the same error only skips the file.
      if (single_file_) {
        failure = dicom_open_context(std::move(header.error()));
        return false;
      }
      ++skipped_files_;
      // The size is tested first, so once eight warnings are held no more error texts are
      // searched. The skipped count above still rises for each failed file.
      if (warnings_.size() < max_scan_warnings && warrants_warning(path, header.error())) {
        warnings_.push_back(format_bilingual_with_name(header.error(), path_file_name(path)));
      }
      return true;
    }
    // The first file in walk order wins and later ones with the same UID are dropped without a
    // warning or a skipped count. Files with an empty UID are never taken for repeats of each
    // other.
    if (!header->sop_instance_uid.empty() && !seen_instances_.insert(header->sop_instance_uid).second) {
      return true;
    }
    // Frames are summed over all stacks of the file before anything is merged, so a file over
    // budget leaves the maps untouched. With a limit of 250000 and 249990 held, a file of 10
    // frames fits and one of 11 fails the scan.
    std::uint64_t frames = 0;
    for (const auto& [key, records] : header->stacks) {
      frames += records.size();
    }
    // The running total never passes the limit, so the subtraction cannot wrap.
    if (frames > limits_.max_frames - frame_total_) {
      failure = localized_error("检查帧数超出目录索引预算", "Study exceeds the frame indexing limit");
      return false;
    }
    frame_total_ += frames;
    merge(std::move(*header));
    return true;
  }

  // Looks up before inserting, so the header's strings are moved only into a new entry. Later
  // files of a known study or series add frames but leave its label, number and modality alone.
  void merge(DicomFileHeader&& header) {
    auto study = studies_.find(header.study_uid);
    if (study == studies_.end()) {
      study =
          studies_.emplace(std::move(header.study_uid), StudyEntry{std::move(header.study_label), {}}).first;
    }
    // Series are looked up inside their study, so one series UID found under two studies makes two
    // separate series.
    SeriesMap& series_map = study->second.series;
    auto series = series_map.find(header.series_uid);
    if (series == series_map.end()) {
      series = series_map
                   .emplace(std::move(header.series_uid), SeriesEntry{std::move(header.series_label),
                                                                      header.series_number,
                                                                      std::move(header.modality),
                                                                      {}})
                   .first;
    }
    StackMap& stacks = series->second.stacks;
    for (auto& [key, records] : header.stacks) {
      // A new key starts with an empty list, which takes over the file's whole vector; otherwise
      // the records are appended, which keeps walk order.
      std::vector<FrameRecord>& list = stacks[key];
      if (list.empty()) {
        list = std::move(records);
      } else {
        list.insert(list.end(), std::make_move_iterator(records.begin()),
                    std::make_move_iterator(records.end()));
      }
    }
  }

  void add_warning(LocalizedText warning) {
    if (warnings_.size() < max_scan_warnings) {
      warnings_.push_back(std::move(warning));
    }
  }

  // Held by reference, so the caller's callable must outlive the scan.
  const CancelCheck& cancel_;
  ScanLimits limits_;
  bool single_file_;
  std::unordered_set<std::string> seen_instances_;
  StudyMap studies_;
  // Files reached, repeated and unreadable ones included; this is the number quoted when no image
  // is found.
  std::int32_t files_ = 0;
  std::uint64_t frame_total_ = 0;
  std::vector<LocalizedText> warnings_;
  std::uint64_t skipped_files_ = 0;
};

}  // namespace

std::string no_dicom_images_error(std::span<const LocalizedText> warnings, std::int32_t files_scanned,
                                  std::uint8_t language) {
  std::string suffix;
  if (!warnings.empty()) {
    suffix = fmt::format(": {}", warnings.front().display_in(language));
  }
  // Only the lowest bit selects the language. Both format strings must take the count and then the
  // suffix, since a string chosen at run time gets no compile-time check.
  const bool english = (language & 1) != 0;
  return fmt::format(fmt::runtime(english ? "No DICOM images found. Files scanned: {}{}"
                                          : "目录未找到可列出的 DICOM 图像（检查 {} 个文件）{}"),
                     files_scanned, suffix);
}

Error dicom_open_context(Error error) {
  return std::move(error).context(
      LocalizedText::localized("无法打开 DICOM 影像", "Couldn\u2019t open DICOM image"));
}

Result<std::shared_ptr<const DicomScan>> scan_dicom_path(const std::filesystem::path& path,
                                                         const CancelCheck& cancel,
                                                         const ScanLimits& limits) {
  // With an error code the test does not throw; a path that cannot be examined comes out as "not a
  // folder" and is scanned as a single file.
  std::error_code ec;
  const bool folder = std::filesystem::is_directory(path, ec);
  FolderScan scan(cancel, limits, !folder);
  platform::walk_directory(
      path, [&scan](Result<platform::WalkEntry>&& entry) { return scan.visit(std::move(entry)); });
  // Must come before finish: a stopped scan may already hold studies, and finish would return them
  // as a complete index.
  if (scan.failure) {
    return fail(std::move(*scan.failure));
  }
  return std::move(scan).finish();
}

Result<std::shared_ptr<const DicomScan>> scan_dicom_folder(const std::filesystem::path& path,
                                                           const CancelCheck& cancel) {
  return scan_dicom_path(path, cancel, ScanLimits{});
}

Result<std::shared_ptr<const DicomScan>> scan_dicom_folder_for_report(const std::filesystem::path& path) {
  return scan_dicom_path(path, never_cancel, ScanLimits{});
}

const DicomStack* find_stack(const DicomScan& scan, std::uint64_t study, std::uint64_t series,
                             std::uint64_t stack) {
  // Each level is checked before it is indexed, and unsigned indices need only the upper bound.
  // The returned pointer refers into `scan` and lives no longer than it does.
  if (study >= scan.studies.size()) {
    return nullptr;
  }
  const DicomStudy& found_study = scan.studies[study];
  if (series >= found_study.series.size()) {
    return nullptr;
  }
  const DicomSeries& found_series = found_study.series[series];
  return stack < found_series.stacks.size() ? &found_series.stacks[stack] : nullptr;
}

}  // namespace corvane::dicom
