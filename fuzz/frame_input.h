// The input of the frame fuzz targets and its seeds: an image description and one encapsulated frame's
// fragments, decoded through the frame decoder behind a fixed data set for the target's transfer syntaxes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane::fuzz {

// What the input's first bytes say of the image, as the fixed data set takes it.
struct FrameImage {
  std::uint16_t columns = 1;
  std::uint16_t rows = 1;
  // 1 (MONOCHROME2) or 3 (RGB).
  std::uint8_t samples = 1;
  // 8 or 16.
  std::uint8_t bits_allocated = 8;
  std::uint8_t bits_stored = 8;
  bool is_signed = false;
  bool planar = false;
  // The transfer syntax, an index into the target's list.
  std::uint8_t syntax = 0;
};

// Bytes of the image description at the start of an input.
inline constexpr std::size_t frame_image_bytes = 8;
// The largest decoded frame an input may describe; larger ones decode too slowly for fuzzing.
inline constexpr std::uint64_t frame_input_max_bytes = 1 << 22;

// An input: the image description, then each fragment as an item header (8 bytes, the last four its
// little-endian length) and its bytes. A length beyond the input takes what is left.
std::vector<std::uint8_t> frame_input(const FrameImage& image,
                                      std::span<const std::vector<std::uint8_t>> fragments);

// The transfer syntax UIDs each frame target decodes, by target name; empty for another name.
std::vector<std::string> frame_target_syntaxes(const std::string& target);

// Decodes the input's frame with the transfer syntax it picks from `syntaxes`; true when it decoded.
bool decode_frame_input(std::span<const std::uint8_t> input, std::span<const std::string> syntaxes);

}  // namespace corvane::fuzz
