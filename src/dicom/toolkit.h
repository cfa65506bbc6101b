// One-time set-up of the DICOM toolkit: logging silenced, the RLE, JPEG, JPEG-LS and JPEG 2000 decoders
// registered. Called once by the process entry (and by tests) before any thread starts.
#pragma once

namespace corvane::dicom {

// Safe to call more than once; only the first call does the work.
void initialize_dicom_toolkit();

}  // namespace corvane::dicom
