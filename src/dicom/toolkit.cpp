// The toolkit's forced global state, set up once: logger level and the codec list, where our JPEG 2000 and
// JPEG-LS decoders sit beside the toolkit's RLE and JPEG ones, so every transfer syntax is served alike.
#include "dicom/toolkit.h"

#include <mutex>

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include "dicom/jpeg2000_codec.h"
#include "dicom/jpegls_codec.h"

namespace corvane::dicom {

void initialize_dicom_toolkit() {
  static std::once_flag once;
  std::call_once(once, [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    // RLE: no new SOP Instance UID, segments in the standard most-significant-byte-first order.
    DcmRLEDecoderRegistration::registerCodecs(OFFalse, OFFalse);
    // JPEG: YCbCr converted to RGB only when the Photometric Interpretation says YBR, no new UIDs, the data
    // set's Planar Configuration, no workarounds for broken lossless predictors or Cornell streams, and a
    // frame may span several fragments.
    DJDecoderRegistration::registerCodecs(EDC_photometricInterpretation, EUC_never, EPC_default, OFFalse,
                                          OFFalse, OFFalse);
    // Ours live as long as the process: the list keeps pointers to them.
    static const Jpeg2000FrameDecoder jpeg2000;
    static const JpegLsFrameDecoder jpegls;
    static const NoCodecParameter parameter;
    DcmCodecList::registerCodec(&jpeg2000, nullptr, &parameter);
    DcmCodecList::registerCodec(&jpegls, nullptr, &parameter);
  });
}

Error toolkit_exception_error(const std::exception* exception) {
  const auto outer = LocalizedText::localized("DICOM 工具包内部错误", "Internal error in the DICOM toolkit");
  if (exception == nullptr) {
    return Error(outer);
  }
  return Error::plain(exception->what()).context(outer);
}

}  // namespace corvane::dicom
