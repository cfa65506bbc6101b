// The toolkit's forced global state: logger level and decoder registry, set up exactly once.
// JPEG-LS is not registered here: its frames are decoded by the system's own CharLS bridge.
#include "dicom/toolkit.h"

#include <mutex>

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/oflog/oflog.h>

namespace corvane::dicom {

void initialize_dicom_toolkit() {
  static std::once_flag once;
  std::call_once(once, [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    DcmRLEDecoderRegistration::registerCodecs();
    DJDecoderRegistration::registerCodecs();
  });
}

}  // namespace corvane::dicom
