// An X server of the window tests' own: Xvfb on a display number it picks itself, with DISPLAY pointing at
// it while it runs; plus the few X requests the tests make of windows (find by title, close, properties).
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace corvane::testing {

class XServer {
 public:
  // Starts Xvfb with one 1600 x 1000 screen of 24 bits; none when it cannot be started.
  static std::unique_ptr<XServer> start();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N".
  const std::string& display() const { return display_; }

 private:
  XServer(int pid, std::string display, std::optional<std::string> previous_display)
      : pid_(pid), display_(std::move(display)), previous_display_(std::move(previous_display)) {}
  int pid_;
  std::string display_;
  std::optional<std::string> previous_display_;
};

// True when the environment says this is a CI run, where a missing X server is a failure.
inline bool running_on_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Polls `condition` every 10 ms until it holds or `limit` has passed; returns whether it held.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// The shown top-level window whose title is exactly `title`, waiting at most `limit`; 0 for none.
unsigned long find_window(const std::string& title, std::chrono::milliseconds limit);
// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
void request_close(unsigned long window);

}  // namespace corvane::testing

// Starts the tests' X server into `server`, or skips the test (fails it on CI) when there is none.
#define CORVANE_START_X_SERVER(server)                                         \
  auto server = ::corvane::testing::XServer::start();                          \
  if (!server) {                                                               \
    if (::corvane::testing::running_on_ci()) {                                 \
      FAIL() << "Xvfb could not be started; the window tests need it on CI";   \
    }                                                                          \
    GTEST_SKIP() << "Xvfb could not be started; the window tests are skipped"; \
  }
