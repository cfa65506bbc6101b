// The KFB slide reader: files whose header carries the KFB signature.
// Opens the file's index and serves its tiles and associated pictures.
#pragma once

#include <filesystem>

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

Result<Slide> open_kfb(const std::filesystem::path& path);

}  // namespace corvane::wsi
