// How long the GPU spends on a span of commands, through an OpenGL time-elapsed query: for benchmarks that
// report the GPU's share of a frame beside the CPU's.
#pragma once

#include <cstdint>
#include <optional>

#include "error.h"

namespace corvane::platform::gui {

// Made and used on the thread whose OpenGL context is current; one span at a time, and no other
// time-elapsed query open meanwhile.
class GpuTimer {
 public:
  // Fails when the driver's timer counts no bits (it cannot time anything) or the query is refused.
  static Result<GpuTimer> create();

  GpuTimer(GpuTimer&& other) noexcept;
  GpuTimer& operator=(GpuTimer&& other) noexcept;
  GpuTimer(const GpuTimer&) = delete;
  GpuTimer& operator=(const GpuTimer&) = delete;
  ~GpuTimer();

  // Times the commands issued between `begin` and `end`; a new span replaces the last one's result.
  void begin();
  void end();
  // The last ended span's GPU time, waiting for the GPU to get there; none before a span has ended.
  std::optional<std::uint64_t> elapsed_nanoseconds() const;

 private:
  explicit GpuTimer(std::uint32_t query) : query_(query) {}
  void release();
  std::uint32_t query_;
  bool running_ = false;
  bool ended_ = false;
};

}  // namespace corvane::platform::gui
