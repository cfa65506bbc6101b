// Helpers of the frame-decoding tests: whole files as bytes, frame records of real files through the header
// reader, and frame records of the tests' own files.
#pragma once

#include "support/files.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "dicom/elements.h"
#include "dicom/header.h"
#include "dicom/open.h"
#include "error.h"

namespace corvane::testing {

// A record made by hand, for files the header reader is not asked about.
inline dicom::FrameRecord made_record(const std::filesystem::path& path, std::string transfer_syntax,
                                      std::uint32_t columns, std::uint32_t rows, std::uint32_t frame = 0,
                                      std::string modality = "OT") {
  dicom::FrameRecord record;
  record.path = std::make_shared<const std::filesystem::path>(path);
  record.transfer_syntax = std::make_shared<const std::string>(std::move(transfer_syntax));
  record.modality = std::make_shared<const std::string>(std::move(modality));
  record.columns = columns;
  record.rows = rows;
  record.frame = frame;
  return record;
}

// Records from the file's own elements, for files the header reader refuses (no study identifiers).
inline std::vector<dicom::FrameRecord> records_from_elements(const std::filesystem::path& path) {
  auto file = dicom::open_dicom_with_recovery(path, true);
  if (!file) {
    throw std::runtime_error("open " + path.string() + ": " + file.error().long_form());
  }
  DcmItem& top = *(*file)->getDataset();
  OFString syntax;
  (*file)->getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, syntax);
  const auto frames = std::max(1, dicom::read_int_element(top, DCM_NumberOfFrames).value_or(1));
  std::vector<dicom::FrameRecord> records;
  for (std::int32_t f = 0; f < frames; ++f) {
    records.push_back(made_record(path, syntax.c_str(), dicom::read_int_element(top, DCM_Columns).value_or(1),
                                  dicom::read_int_element(top, DCM_Rows).value_or(1),
                                  static_cast<std::uint32_t>(f),
                                  dicom::read_trimmed_string(top, DCM_Modality).value_or("DICOM")));
  }
  return records;
}

// Every frame record of a real file, in frame order, as the header reader makes them.
inline std::vector<dicom::FrameRecord> frame_records(const std::filesystem::path& path) {
  auto header = dicom::read_dicom_header(path);
  if (!header) {
    return records_from_elements(path);
  }
  std::vector<dicom::FrameRecord> records;
  for (const auto& [key, stack] : header->stacks) {
    records.insert(records.end(), stack.begin(), stack.end());
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
  return records;
}

inline dicom::FrameRecord frame_record(const std::filesystem::path& path, std::uint32_t frame = 0) {
  const auto records = frame_records(path);
  if (frame >= records.size()) {
    throw std::runtime_error("no frame " + std::to_string(frame) + " in " + path.string());
  }
  return records[frame];
}

inline std::string english(const Error& error) {
  LanguageScope scope(1);
  return error.long_form();
}

}  // namespace corvane::testing
