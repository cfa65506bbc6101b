// The one way a DICOM file is opened, header only or whole: DICOM files with or without preamble, bare file
// meta groups, bare data sets with a made-up meta group, and legacy files whose element headers carry the VR
// bytes 00 00 repaired in memory up to Pixel Data; deflated data sets inflated in memory. Files never change.
#pragma once

#include <filesystem>
#include <memory>

#include "error.h"

class DcmFileFormat;

namespace corvane::dicom {

// The toolkit's object: file meta group and data set. Without `header_only` everything, Pixel Data included,
// is held in memory; with it the data set ends before the first top-level element at or above (7FE0,0008).
// A deflated data set is inflated in memory, up to `inflated_data_set_limit` and with `header_only` no
// further than that stop, before it is parsed. The element headers are walked before the toolkit parses them
// (nested sequences are limited), and every declared value length is checked against the bytes left before
// memory is committed for it.
Result<std::unique_ptr<DcmFileFormat>> open_dicom_with_recovery(const std::filesystem::path& path,
                                                                bool header_only);

}  // namespace corvane::dicom
