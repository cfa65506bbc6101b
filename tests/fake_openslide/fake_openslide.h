// Helpers for tests of the OpenSlide bridge and the slide dispatch: a temporary folder that is removed again,
// files written into it, and the built stand-ins for the OpenSlide library placed where the bridge looks.
#pragma once

#include "support/files.h"

#include "support/temp_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace corvane::testing {

// The three builds of the stand-in library: every entry point, the twelve of version 3, and the twelve with a
// part of the seven of version 4.
inline const std::filesystem::path kFakeOpenSlideFull = CORVANE_FAKE_OPENSLIDE_FULL;
inline const std::filesystem::path kFakeOpenSlideBase = CORVANE_FAKE_OPENSLIDE_BASE;
inline const std::filesystem::path kFakeOpenSlidePartial = CORVANE_FAKE_OPENSLIDE_PARTIAL;

}  // namespace corvane::testing
