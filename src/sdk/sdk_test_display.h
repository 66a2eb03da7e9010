// The surface the SDK manager's test display draws on: two controls of an immediate-mode GUI
// pass. GuiTestDisplaySurface draws them through the frame's Gui record (a button as its label,
// pressed when a pointer went down inside it in this frame; a text area as a label).
//
// Positions are GUI pixels: origin at the top-left of the screen, y down.
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/gui.h"
#include "platform/core/math_types.h"

namespace kingdoms {

class TestDisplaySurface {
 public:
  virtual ~TestDisplaySurface() = default;
  // Draws a button; true in the frame in which it was pressed.
  virtual bool Button(Rect position, std::string_view label) = 0;
  // Shows `text` in an editable area; edits are not handed back.
  virtual void TextArea(Rect position, const std::string& text) = 0;
};

class GuiTestDisplaySurface : public TestDisplaySurface {
 public:
  explicit GuiTestDisplaySurface(Gui& gui) : gui_(gui) {}
  bool Button(Rect position, std::string_view label) override;
  void TextArea(Rect position, const std::string& text) override;

 private:
  Gui& gui_;
};

}  // namespace kingdoms
