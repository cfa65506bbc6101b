// Stand-ins for the KFB and TIFF pyramid readers until they are built: each refuses every file with a clear
// message, so the dispatch and the open chain work end to end meanwhile.
#include "wsi/kfb.h"
#include "wsi/tiff_file.h"

namespace corvane::wsi {

Result<Slide> open_kfb(const std::filesystem::path&) {
  return fail(LocalizedText::localized("暂不支持 KFB 切片", "KFB slides are not supported yet"));
}

Result<Slide> open_tiff_slide(const std::filesystem::path&) {
  return fail(LocalizedText::localized("暂不支持 TIFF 切片", "TIFF slides are not supported yet"));
}

}  // namespace corvane::wsi
