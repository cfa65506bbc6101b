// Stand-in for the TIFF pyramid reader until it is built: it refuses every file with a clear message, so the
// dispatch and the open chain work end to end meanwhile.
#include "wsi/tiff_file.h"

namespace corvane::wsi {

Result<Slide> open_tiff_slide(const std::filesystem::path&) {
  return fail(LocalizedText::localized("暂不支持 TIFF 切片", "TIFF slides are not supported yet"));
}

}  // namespace corvane::wsi
