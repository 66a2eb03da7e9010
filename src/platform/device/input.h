// The input queue between the host and the frame loop.
//
// The host pushes key presses (the device's back key arrives as KeyCode::Escape), typed text and
// pointer events as they happen. The frame loop calls BeginFrame() once at the start of every frame; it
// takes everything pushed since the previous BeginFrame() as the input of the new frame. During
// that frame GetKeyDown(key) is true when at least one press of the key was taken (several
// presses in one frame count as one), and PointerEvents() lists the frame's pointer events in the
// order they were pushed. Nothing pushed during a frame shows before the next BeginFrame().
//
// Pointer positions are screen pixels, origin at the bottom-left, y up (see Screen).
//
// Thread-safety: the Push functions may be called from any thread (the window host pushes from its
// own thread). BeginFrame, GetKeyDown, PointerEvents and ResetForTests belong to the main thread.
#pragma once

#include <string>
#include <vector>

namespace kingdoms {

enum class KeyCode : int {
  Backspace = 8,
  Return = 13,
  Escape = 27,
  LeftArrow = 276,
  RightArrow = 275,
  UpArrow = 273,
  DownArrow = 274,
};

enum class PointerPhase { Down, Up, Move, Scroll };

// The mouse's pointer id; fingers are 0, 1, ... as the host numbers its touches.
constexpr int kMousePointer = -1;

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  float x = 0;
  float y = 0;
  int pointerId = 0;
  int button = 0;  // mouse button of a press or release: 0 left, 1 right, 2 middle
  // The wheel's movement of a Scroll event (positive y: away from the user).
  float scrollX = 0;
  float scrollY = 0;

  bool operator==(const PointerEvent&) const = default;
};

class Input {
 public:
  static void PushKeyDown(KeyCode key);
  static void PushPointer(const PointerEvent& event);
  // Text the user typed (UTF-8), as the host's text input reports it; editing keys (backspace,
  // return, arrows) come as key presses.
  static void PushText(const std::string& utf8);

  static void BeginFrame();
  static bool GetKeyDown(KeyCode key);
  // Valid until the next BeginFrame().
  static const std::vector<PointerEvent>& PointerEvents();
  // The frame's typed text and key presses, in the order pushed (valid until the next BeginFrame()).
  static const std::string& TypedText();
  static const std::vector<KeyCode>& KeysDown();

  // Drops queued and current input.
  static void ResetForTests();
};

}  // namespace kingdoms
