// Records the window's input event by event beside the toolkit's own handling: the recorder's callbacks are
// installed first, and the toolkit's backend, installed afterwards, calls them before its own.
#pragma once

#include "ui/frame_input.h"

struct GLFWwindow;

namespace corvane::platform::gui {

class InputRecorder {
 public:
  // Installs the callbacks on `window`; with `accept_drops` dropped paths are recorded too.
  InputRecorder(GLFWwindow* window, bool accept_drops);
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  // Something came since the last `take` that a frame must show: input, pointer motion, focus, a new size
  // or uncovered window content.
  bool pending() const { return pending_; }
  // The key presses, wheel events and dropped paths since the last call, in the order they came, with the
  // modifiers held now and the pointer when it is over the window.
  ui::FrameInput take();

  // The callbacks' entry points.
  void key(int key, int action, int mods);
  void character(unsigned int codepoint);
  void scroll(double x, double y);
  void drop(int count, const char** paths);
  void pointer_entered(bool inside);
  void touch() { pending_ = true; }

 private:
  GLFWwindow* window_;
  ui::FrameInput input_;
  bool pending_ = false;
  bool pointer_inside_ = false;
  bool last_key_repeated_ = false;
};

}  // namespace corvane::platform::gui
