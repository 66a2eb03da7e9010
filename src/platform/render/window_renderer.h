// WindowRenderer: draws frames in a desktop window with SDL's accelerated renderer where one
// exists, else its software renderer, and feeds the window's events to the device layer.
//
// Events (PumpEvents, once per frame before the input is taken):
//  - mouse buttons (left, right, middle as buttons 0, 1, 2), motion (a Move) and the wheel (a
//    Scroll at the mouse's position, positive y away from the user) become pointer events with
//    pointer id kMousePointerId; touches become pointer events with ids 0, 1, … (the lowest free
//    one while a finger is down); SDL's mouse events made from touches are dropped;
//  - typed text goes to the input queue as text; backspace, return (and the keypad's enter) and
//    the arrows as key presses, repeated while held; the Escape key and the Android back key
//    become KeyCode::Escape, once per press;
//  - a resize of the window sets Screen's size; a safe area narrower than the screen keeps its
//    distances from the window's edges while they fit, else it becomes the whole window;
//  - closing the window asks the application to quit.
// Positions are converted to the screen convention: pixels from the bottom-left, y up.
//
// Frames take the size BeginFrame asks for; a window of another size shows them scaled (with
// bars where the shapes differ), and pointer positions count in the frame's pixels.
//
// Thread-safety: main thread only; one window at a time (SDL's video subsystem is process-wide).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/render/renderer.h"

union SDL_Event;

namespace kingdoms {

class WindowRenderer : public Renderer {
 public:
  static constexpr int kMousePointerId = -1;

  // A window of `width` × `height` pixels; an error when there is no display.
  static Result<std::unique_ptr<WindowRenderer>> Open(const std::string& title, int width, int height);
  ~WindowRenderer() override;

  void BeginFrame(int width, int height, Color background) override;
  void Draw(const DrawBatch& batch) override;
  void EndFrame() override;

  void PumpEvents();
  // Whether SDL gave an accelerated renderer.
  bool accelerated() const { return accelerated_; }
  // When on, EndFrame keeps the frame's pixels (RGBA8, rows from the top) before showing it.
  void SetKeepFrames(bool keep) { keepFrames_ = keep; }
  const std::vector<std::uint8_t>& lastFrame() const { return lastFrame_; }

 private:
  struct Window;
  explicit WindowRenderer(std::unique_ptr<Window> window);
  void Feed(const SDL_Event& event);
  int FingerPointer(std::int64_t finger, bool down);

  std::unique_ptr<Window> window_;
  bool accelerated_ = false;
  bool keepFrames_ = false;
  std::vector<std::uint8_t> lastFrame_;
  std::map<std::int64_t, int> fingers_;
};

}  // namespace kingdoms
