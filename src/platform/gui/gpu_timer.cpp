// GPU time of a span of commands from one OpenGL time-elapsed query object.
#include "platform/gui/gpu_timer.h"

#include <GL/glcorearb.h>

#include <utility>

#include "platform/gui/gl_check.h"

namespace corvane::platform::gui {

namespace {
// Times commands with one OpenGL time-elapsed query and tracks it by two flags: `begin` opens the
// query and sets `running_`, `end` closes it and sets `ended_`, and `elapsed_nanoseconds` has no
// value until `ended_` is set. One object at a time owns the query name, 0 meaning none, so a
// moved-from timer does nothing. A `begin` while running or an `end` without one is ignored.
Error no_timer_queries() {
  return Error(LocalizedText::localized("GPU 不支持计时查询", "The GPU has no timer queries"));
}
}  // namespace

Result<GpuTimer> GpuTimer::create() {
  clear_gl_errors();
  GLint bits = 0;
  glGetQueryiv(GL_TIME_ELAPSED, GL_QUERY_COUNTER_BITS, &bits);
  if (bits <= 0) {
    return fail(no_timer_queries());
  }
  GLuint query = 0;
  glCreateQueries(GL_TIME_ELAPSED, 1, &query);
  // Owned from here on, so each failure return below also deletes the query.
  GpuTimer timer(query);
  if (auto checked = check_gl_errors(); !checked) {
    return fail(std::move(checked.error()));
  }
  if (query == 0) {
    return fail(no_timer_queries());
  }
  return timer;
}

GpuTimer::GpuTimer(GpuTimer&& other) noexcept
    : query_(std::exchange(other.query_, 0)),
      running_(std::exchange(other.running_, false)),
      ended_(std::exchange(other.ended_, false)) {}

GpuTimer& GpuTimer::operator=(GpuTimer&& other) noexcept {
  if (this != &other) {
    release();
    query_ = std::exchange(other.query_, 0);
    running_ = std::exchange(other.running_, false);
    ended_ = std::exchange(other.ended_, false);
  }
  return *this;
}

GpuTimer::~GpuTimer() {
  release();
}

void GpuTimer::release() {
  if (query_ == 0) {
    return;
  }
  // A query deleted while open would keep the time-elapsed target occupied, and the next timer
  // could not begin.
  if (running_) {
    glEndQuery(GL_TIME_ELAPSED);
  }
  glDeleteQueries(1, &query_);
  query_ = 0;
}

void GpuTimer::begin() {
  if (query_ == 0 || running_) {
    return;
  }
  glBeginQuery(GL_TIME_ELAPSED, query_);
  running_ = true;
}

void GpuTimer::end() {
  if (!running_) {
    return;
  }
  glEndQuery(GL_TIME_ELAPSED);
  running_ = false;
  ended_ = true;
}

std::optional<std::uint64_t> GpuTimer::elapsed_nanoseconds() const {
  if (!ended_) {
    return std::nullopt;
  }
  GLuint64 nanoseconds = 0;
  glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &nanoseconds);
  return nanoseconds;
}

}  // namespace corvane::platform::gui
