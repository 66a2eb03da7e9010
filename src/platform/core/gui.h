// The immediate-mode GUI pass: components' OnGUI calls record what they want drawn, and the
// renderer (or a test) reads the record of the last pass.
//
// Positions are GUI pixels: origin at the top-left of the screen, y down (Screen and Input use
// the bottom-left, y up; the pass converts the pointer). Nothing is scaled by canvases. The pass
// runs once per frame after the UI update and is drawn over every canvas.
//
//   Label      records a text at a rectangle.
//   Button     records a button and answers true in the pass of the frame where a press that
//              began inside it is released inside it (by the mouse or the first finger).
//   TextField  records a field showing `text` and answers the text with this frame's typing
//              applied when the field has the keyboard (a press inside gives it the keyboard, a
//              press elsewhere takes it away): typed characters are appended, backspace removes
//              the last character (code point). A caller that does not keep the answer keeps
//              its text unedited.
// The GUI reads the frame's pointer events after the canvases' event system did: a click on a
// GUI button over canvas widgets reaches those widgets too.
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math_types.h"
#include "platform/device/input.h"

namespace kingdoms {

struct GuiLabel {
  Rect position;
  std::string text;
};

enum class GuiControlKind { Button, TextField };

struct GuiControl {
  GuiControlKind kind;
  Rect position;
  std::string text;
  bool focused = false;  // text fields: has the keyboard
};

class Gui {
 public:
  void Label(Rect position, std::string text) { labels_.push_back({position, std::move(text)}); }
  bool Button(Rect position, std::string text);
  std::string TextField(Rect position, std::string text);

  const std::vector<GuiLabel>& labels() const { return labels_; }
  const std::vector<GuiControl>& controls() const { return controls_; }

  // Starts a pass: forgets the last pass's record and takes this frame's input. `screenHeight`
  // converts pointer positions to GUI pixels.
  void BeginPass(const std::vector<PointerEvent>& pointers, const std::string& typed,
                 const std::vector<KeyCode>& keys, int screenHeight);
  void Clear() { BeginPass({}, {}, {}, 0); }

 private:
  struct Press {
    Vector2 down;
    Vector2 up;
  };

  std::vector<GuiLabel> labels_;
  std::vector<GuiControl> controls_;
  std::vector<Press> clicks_;   // presses completed this frame
  std::vector<Vector2> downs_;  // presses begun this frame
  bool holding_ = false;
  Vector2 heldDown_{0, 0};
  std::string typed_;
  int backspaces_ = 0;
  // The keyboard belongs to the text field at this rectangle (none when unfocused).
  bool hasFocus_ = false;
  Rect focus_;
};

}  // namespace kingdoms
