// Xvfb started with -displayfd, so the server picks a free display number and reports it once it accepts
// connections, and with -noreset, so it keeps accepting them when its last client has gone; window
// requests go through a short-lived Xlib connection of their own.
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::testing {

std::unique_ptr<XServer> XServer::start() {
  // Mesa's driver is unloaded when the window system's session ends, and LeakSanitizer then reports the
  // driver's process-lifetime allocations as leaks; kept loaded, they stay reachable. Under Xvfb the
  // driver is always the software one (every Mesa driver name is a link to the same file).
  static void* const kept_driver =
      dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  (void)kept_driver;
  int fds[2];
  if (pipe(fds) != 0) {
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                "-screen",   "0",          "1600x1000x24",
                                "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);

  // the display number arrives on the pipe once the server is ready
  std::string number;
  if (spawned) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
      pollfd ready{fds[0], POLLIN, 0};
      if (poll(&ready, 1, 100) > 0) {
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
          break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    if (spawned) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return nullptr;
  }
  number.resize(number.find('\n'));
  std::optional<std::string> previous;
  if (const char* display = std::getenv("DISPLAY")) {
    previous = display;
  }
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  return std::unique_ptr<XServer>(new XServer(pid, display, std::move(previous)));
}

XServer::~XServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  if (previous_display_) {
    setenv("DISPLAY", previous_display_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

// The window's title in UTF-8: _NET_WM_NAME, else WM_NAME (toolkits write non-Latin titles there in
// another encoding).
std::string window_name(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 8) {
    name.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  if (!name.empty()) {
    return name;
  }
  char* fetched = nullptr;
  if (XFetchName(display, window, &fetched) != 0 && fetched != nullptr) {
    name = fetched;
    XFree(fetched);
  }
  return name;
}

unsigned long window_titled(Display* display, const std::string& title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  unsigned long found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable) {
        continue;
      }
      if (window_name(display, children[i]) == title) {
        found = children[i];
      }
    }
    XFree(children);
  }
  return found;
}

}  // namespace

unsigned long find_window(const std::string& title, std::chrono::milliseconds limit) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return 0;
  }
  // A window listed by the tree may be gone before its name is read (a dialog closing): Xlib's default
  // handler would end the test program on that BadWindow, so errors are ignored during the search.
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  unsigned long found = 0;
  wait_until([&] { return (found = window_titled(display, title)) != 0; }, limit);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

void request_close(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

}  // namespace corvane::testing
