// The shape of every fuzz target: `fuzz_one` runs one reader on the input and says whether it produced a
// result; the libFuzzer entry point and the seed replay both call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace corvane::fuzz {

// True when the reader accepted the input and every read of it succeeded.
bool fuzz_one(std::span<const std::uint8_t> input);

// The input written to this process's own scratch file with the given extension, for readers that take a
// path.
std::filesystem::path scratch_file(std::span<const std::uint8_t> input, const char* extension);

// Run once before the first input (library set-up the program does at start).
void fuzz_initialize();

}  // namespace corvane::fuzz
