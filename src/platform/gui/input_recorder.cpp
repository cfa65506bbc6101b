// GLFW's key, character, scroll, button and drop callbacks turned into the frame's event record. GLFW
// reports the wheel in lines, one per notch.
#include "platform/gui/input_recorder.h"

#include <GLFW/glfw3.h>

namespace corvane::platform::gui {

namespace {

InputRecorder* recorder_of(GLFWwindow* window) {
  return static_cast<InputRecorder*>(glfwGetWindowUserPointer(window));
}

Key key_of(int key) {
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
    return static_cast<Key>(static_cast<int>(Key::A) + (key - GLFW_KEY_A));
  }
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) {
    return static_cast<Key>(static_cast<int>(Key::Digit0) + (key - GLFW_KEY_0));
  }
  switch (key) {
    case GLFW_KEY_ESCAPE:
      return Key::Escape;
    case GLFW_KEY_ENTER:
      return Key::Enter;
    case GLFW_KEY_KP_ENTER:
      return Key::Enter;
    case GLFW_KEY_TAB:
      return Key::Tab;
    case GLFW_KEY_BACKSPACE:
      return Key::Backspace;
    case GLFW_KEY_DELETE:
      return Key::Delete;
    case GLFW_KEY_SPACE:
      return Key::Space;
    case GLFW_KEY_UP:
      return Key::ArrowUp;
    case GLFW_KEY_DOWN:
      return Key::ArrowDown;
    case GLFW_KEY_LEFT:
      return Key::ArrowLeft;
    case GLFW_KEY_RIGHT:
      return Key::ArrowRight;
    case GLFW_KEY_PAGE_UP:
      return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN:
      return Key::PageDown;
    case GLFW_KEY_HOME:
      return Key::Home;
    case GLFW_KEY_END:
      return Key::End;
    case GLFW_KEY_MINUS:
      return Key::Minus;
    case GLFW_KEY_EQUAL:
      return Key::Equals;
    case GLFW_KEY_KP_ADD:
      return Key::KeypadAdd;
    case GLFW_KEY_KP_SUBTRACT:
      return Key::KeypadSubtract;
    default:
      return Key::Other;
  }
}

Modifiers modifiers_of(int mods) {
  return Modifiers{(mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_CONTROL) != 0, (mods & GLFW_MOD_ALT) != 0,
                   (mods & GLFW_MOD_SUPER) != 0};
}

// GLFW gives scroll events no modifiers; the keys held at that moment stand in.
Modifiers held_modifiers(GLFWwindow* window) {
  const auto down = [window](int left, int right) {
    return glfwGetKey(window, left) == GLFW_PRESS || glfwGetKey(window, right) == GLFW_PRESS;
  };
  return Modifiers{
      down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT), down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL),
      down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT), down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER)};
}

void on_key(GLFWwindow* window, int key, int, int action, int mods) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->key(key, action, mods);
  }
}
void on_char(GLFWwindow* window, unsigned int codepoint) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->character(codepoint);
  }
}
void on_scroll(GLFWwindow* window, double x, double y) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->scroll(x, y);
  }
}
void on_button(GLFWwindow* window, int button, int action, int mods) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->button(button, action, mods);
  }
}
void on_drop(GLFWwindow* window, int count, const char** paths) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->drop(count, paths);
  }
}
void touch_window(GLFWwindow* window) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->touch();
  }
}

}  // namespace

InputRecorder::InputRecorder(GLFWwindow* window, bool accept_drops) : window_(window) {
  glfwSetWindowUserPointer(window, this);
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetMouseButtonCallback(window, on_button);
  if (accept_drops) {
    glfwSetDropCallback(window, on_drop);
  }
  // the toolkit reads the pointer once per frame, so motion, entering and leaving ask for one
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { touch_window(w); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { touch_window(w); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { touch_window(w); });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { touch_window(w); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { touch_window(w); });
}

InputRecorder::~InputRecorder() {
  glfwSetWindowUserPointer(window_, nullptr);
}

FrameInput InputRecorder::take() {
  FrameInput taken = std::move(input_);
  input_ = FrameInput{};
  pending_ = false;
  return taken;
}

void InputRecorder::key(int key, int action, int mods) {
  pending_ = true;
  if (action == GLFW_PRESS || action == GLFW_REPEAT) {
    input_.keys.push_back(KeyEvent{key_of(key), modifiers_of(mods), action == GLFW_REPEAT});
  }
}

void InputRecorder::character(unsigned int codepoint) {
  pending_ = true;
  input_.text.push_back(static_cast<char32_t>(codepoint));
}

void InputRecorder::scroll(double x, double y) {
  pending_ = true;
  input_.scrolls.push_back(
      ScrollEvent{static_cast<float>(x), static_cast<float>(y), ScrollUnit::Lines, held_modifiers(window_)});
}

void InputRecorder::button(int button, int action, int mods) {
  pending_ = true;
  double x = 0;
  double y = 0;
  glfwGetCursorPos(window_, &x, &y);
  input_.buttons.push_back(PointerButtonEvent{button, action == GLFW_PRESS, static_cast<float>(x),
                                              static_cast<float>(y), modifiers_of(mods)});
}

void InputRecorder::drop(int count, const char** paths) {
  pending_ = true;
  for (int i = 0; i < count; ++i) {
    input_.dropped.emplace_back(std::string(paths[i]));
  }
}

}  // namespace corvane::platform::gui
