// Writes small KFB files into a folder as seeds for the KFB fuzz target: JPEG 2000 and JP2 tiles over two
// levels, with an associated image and an embedded profile.
#include <cstdio>
#include <fstream>

#include "wsi/kfb_builder.h"

namespace {

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // function returns; an existing file is replaced.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_kfb_seeds FOLDER\n");
    return 2;
  }
  namespace t = corvane::testing;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  t::KfbBuilder codestream;
  codestream.tile_size = 32;
  codestream.image_width = 48;
  codestream.image_height = 40;
  const auto tile = codestream.add_blob(t::solid_j2k(32, 32, {200, 100, 50}));
  // At tile size 32 the 48 × 40 image needs two columns and two rows, the outer tiles reaching
  // past its edges. The four tiles and the one on level 1 refer to the same blob.
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < 2; ++c) {
      codestream.add_tile(0, c, r, tile);
    }
  }
  codestream.add_tile(1, 0, 0, tile);
  codestream.add_associated("label", codestream.add_blob(t::solid_j2k(8, 4, {1, 2, 3})));
  write(folder / "codestream.kfb", codestream.build());

  t::KfbBuilder jp2;
  jp2.tile_size = 16;
  // The image is exactly one tile in size, so the single tile added below covers it and the file
  // has one level.
  jp2.image_width = 16;
  jp2.image_height = 16;
  const auto profile = t::linear_rgb_profile();
  jp2.add_tile(0, 0, 0,
               jp2.add_blob(t::jp2_with_colr(t::solid_j2k(16, 16, {9, 8, 7}, corvane::codecs::J2kFormat::Jp2),
                                             t::colr_profile(2, profile))));
  jp2.add_associated("macro", jp2.add_blob(t::solid_j2k(4, 4, {5, 5, 5}, corvane::codecs::J2kFormat::Jp2)));
  write(folder / "jp2.kfb", jp2.build());
  return 0;
}
