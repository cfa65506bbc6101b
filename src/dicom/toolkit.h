// One-time set-up of the DICOM toolkit (logging silenced, the RLE, JPEG, JPEG-LS and JPEG 2000 decoders
// registered) and the guard around calls into it, whose C++ code may throw.
#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "error.h"

namespace corvane::dicom {

// Safe to call more than once; only the first call does the work. Called once by the process entry (and by
// tests) before any thread starts.
void initialize_dicom_toolkit();

// "DICOM 工具包内部错误" / "Internal error in the DICOM toolkit" over the exception's own text.
Error toolkit_exception_error(const std::exception* exception);

namespace detail {
template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {};
}  // namespace detail

// Runs `call`, which calls into the toolkit, and turns an exception thrown from it into an `Error`. A call
// that returns a `Result` keeps its own; any other return value is wrapped in one.
template <typename F>
auto guard_toolkit(F&& call) {
  using R = std::invoke_result_t<F&>;
  using Out = std::conditional_t<detail::IsResult<R>::value, R, Result<R>>;
  try {
    if constexpr (std::is_void_v<R>) {
      std::invoke(call);
      return Out{};
    } else {
      return Out(std::invoke(call));
    }
  } catch (const std::exception& exception) {
    return Out(std::unexpected(toolkit_exception_error(&exception)));
  } catch (...) {
    return Out(std::unexpected(toolkit_exception_error(nullptr)));
  }
}

}  // namespace corvane::dicom
