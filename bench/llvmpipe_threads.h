// The rasteriser thread count of Mesa's llvmpipe for GPU benchmarks: the core count unless LP_NUM_THREADS is
// given, set before the driver loads (it reads the variable once), printed and kept in the report's context.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

inline void use_all_cores_for_llvmpipe() {
  const std::string cores = std::to_string(std::thread::hardware_concurrency());
  setenv("LP_NUM_THREADS", cores.c_str(), 0);
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("LP_NUM_THREADS=%s (cores: %s)\n", threads, cores.c_str());
  benchmark::AddCustomContext("LP_NUM_THREADS", threads);
}
