// GLFW's key, character, scroll and drop callbacks turned into the frame's event record. GLFW names keys by
// their place on a US layout, so the keys whose meaning moves between layouts (plus, equals, minus) are
// taken from the characters they type instead. GLFW reports the wheel in lines, one per notch.
#include "platform/gui/input_recorder.h"

#include <GLFW/glfw3.h>

#include <optional>

#include <imgui_internal.h>

namespace corvane::platform::gui {

namespace {

// Collects GLFW's window events into a record that is taken once per frame. The free callbacks
// find their `InputRecorder` through the window's user pointer and forward to its methods, which
// append to `input_` and set `pending_`; `take` hands the record out and starts an empty one.
// Modifiers and pointer position are sampled at that moment rather than gathered from events. The
// recorder must keep its address while registered and be destroyed before the window.
InputRecorder* recorder_of(GLFWwindow* window) {
  return static_cast<InputRecorder*>(glfwGetWindowUserPointer(window));
}

// Maps by offset within the letters and digits, so `ui::Key` must keep both runs unbroken and in
// order: `GLFW_KEY_C` is 2 past `GLFW_KEY_A` and becomes `A` + 2. Keys with no counterpart give
// nothing, and so do plus, equals and minus, which `typed_key_of` supplies; listing them here too
// would record one press twice.
std::optional<ui::Key> key_of(int key) {
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
    return static_cast<ui::Key>(static_cast<int>(ui::Key::A) + (key - GLFW_KEY_A));
  }
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) {
    return static_cast<ui::Key>(static_cast<int>(ui::Key::Num0) + (key - GLFW_KEY_0));
  }
  switch (key) {
    case GLFW_KEY_ESCAPE:
      return ui::Key::Escape;
    case GLFW_KEY_ENTER:
      return ui::Key::Enter;
    case GLFW_KEY_KP_ENTER:
      return ui::Key::Enter;
    case GLFW_KEY_TAB:
      return ui::Key::Tab;
    case GLFW_KEY_SPACE:
      return ui::Key::Space;
    case GLFW_KEY_BACKSPACE:
      return ui::Key::Backspace;
    case GLFW_KEY_DELETE:
      return ui::Key::Delete;
    case GLFW_KEY_INSERT:
      return ui::Key::Insert;
    case GLFW_KEY_HOME:
      return ui::Key::Home;
    case GLFW_KEY_END:
      return ui::Key::End;
    case GLFW_KEY_PAGE_UP:
      return ui::Key::PageUp;
    case GLFW_KEY_PAGE_DOWN:
      return ui::Key::PageDown;
    case GLFW_KEY_UP:
      return ui::Key::ArrowUp;
    case GLFW_KEY_DOWN:
      return ui::Key::ArrowDown;
    case GLFW_KEY_LEFT:
      return ui::Key::ArrowLeft;
    case GLFW_KEY_RIGHT:
      return ui::Key::ArrowRight;
    default:
      return std::nullopt;
  }
}

// Works on the typed character, so '+' gives `Plus` whether the layout needs Shift for it or not.
std::optional<ui::Key> typed_key_of(unsigned int codepoint) {
  switch (codepoint) {
    case '+':
      return ui::Key::Plus;
    case '=':
      return ui::Key::Equals;
    case '-':
      return ui::Key::Minus;
    default:
      return std::nullopt;
  }
}

ui::Modifiers modifiers_of(int mods) {
  // Control fills both `ctrl` and `command`, so shortcuts that test either one respond to it.
  const bool ctrl = (mods & GLFW_MOD_CONTROL) != 0;
  return ui::Modifiers{.alt = (mods & GLFW_MOD_ALT) != 0,
                       .ctrl = ctrl,
                       .shift = (mods & GLFW_MOD_SHIFT) != 0,
                       .mac_cmd = false,
                       .command = ctrl};
}

// GLFW gives scroll and character events no modifiers; the keys held at that moment stand in.
ui::Modifiers held_modifiers(GLFWwindow* window) {
  // Either side of the keyboard counts. The result is put into GLFW's own bits so that
  // `modifiers_of` stays the one place that translates them.
  const auto down = [window](int left, int right) {
    return glfwGetKey(window, left) == GLFW_PRESS || glfwGetKey(window, right) == GLFW_PRESS;
  };
  int mods = 0;
  mods |= down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT) ? GLFW_MOD_SHIFT : 0;
  mods |= down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL) ? GLFW_MOD_CONTROL : 0;
  mods |= down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT) ? GLFW_MOD_ALT : 0;
  return modifiers_of(mods);
}

// The unnamed argument is the scancode, which is not used. As in the other callbacks, an event is
// dropped when the window has no recorder.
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
void on_drop(GLFWwindow* window, int count, const char** paths) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->drop(count, paths);
  }
}
void on_cursor_enter(GLFWwindow* window, int entered) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->pointer_entered(entered == GLFW_TRUE);
  }
}
void touch_window(GLFWwindow* window) {
  if (InputRecorder* recorder = recorder_of(window)) {
    recorder->touch();
  }
}

}  // namespace

// The starting hover state is asked for because GLFW reports only crossings of the window's edge:
// a pointer already inside would go unnoticed until it left and came back.
InputRecorder::InputRecorder(GLFWwindow* window, bool accept_drops)
    : window_(window), pointer_inside_(glfwGetWindowAttrib(window, GLFW_HOVERED) == GLFW_TRUE) {
  glfwSetWindowUserPointer(window, this);
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetCursorEnterCallback(window, on_cursor_enter);
  if (accept_drops) {
    glfwSetDropCallback(window, on_drop);
  }
  // the toolkit reads buttons and the pointer once per frame, so these only ask for a frame
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { touch_window(w); });
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { touch_window(w); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { touch_window(w); });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { touch_window(w); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { touch_window(w); });
}

InputRecorder::~InputRecorder() {
  // The callbacks stay registered, but with a null user pointer they find no recorder and do
  // nothing, instead of reaching a destroyed one.
  glfwSetWindowUserPointer(window_, nullptr);
}

ui::FrameInput InputRecorder::take() {
  ui::FrameInput taken = std::move(input_);
  // A moved-from record has no promised contents, so a fresh one is assigned before the next
  // events are appended.
  input_ = ui::FrameInput{};
  pending_ = false;
  // The modifiers held now, for the frame as a whole; each recorded event keeps those of its own
  // moment.
  taken.modifiers = held_modifiers(window_);
  // With the pointer outside, the field keeps its default instead of a position beyond the window.
  if (pointer_inside_) {
    double x = 0;
    double y = 0;
    glfwGetCursorPos(window_, &x, &y);
    taken.pointer = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }
  return taken;
}

void InputRecorder::key(int key, int action, int mods) {
  pending_ = true;
  if (action != GLFW_PRESS && action != GLFW_REPEAT) {
    return;
  }
  last_key_repeated_ = action == GLFW_REPEAT;
  if (const auto named = key_of(key)) {
    input_.key_presses.push_back(
        ui::KeyPress{*named, modifiers_of(mods), last_key_repeated_, input_.text.size()});
  }
}

void InputRecorder::character(unsigned int codepoint) {
  pending_ = true;
  if (const auto typed = typed_key_of(codepoint)) {
    input_.key_presses.push_back(
        ui::KeyPress{*typed, held_modifiers(window_), last_key_repeated_, input_.text.size()});
  }
  char utf8[5] = {};
  ImTextCharToUtf8(utf8, codepoint);
  input_.text += utf8;
}

void InputRecorder::scroll(double x, double y) {
  pending_ = true;
  // Each callback becomes its own event, never summed: two notches up reported separately stay two
  // events with y = 1.
  input_.wheel_events.push_back(ui::WheelEvent{
      ui::WheelUnit::Line, ImVec2(static_cast<float>(x), static_cast<float>(y)), held_modifiers(window_)});
}

void InputRecorder::drop(int count, const char** paths) {
  pending_ = true;
  for (int i = 0; i < count; ++i) {
    // Copied into a string because GLFW's path array is valid only until the callback returns.
    input_.dropped_files.emplace_back(std::string(paths[i]));
  }
}

void InputRecorder::pointer_entered(bool inside) {
  pending_ = true;
  // `take` reads this to decide whether the frame has a pointer position.
  pointer_inside_ = inside;
}

}  // namespace corvane::platform::gui
