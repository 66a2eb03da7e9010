// GuiDrawing: draws what the immediate-mode GUI pass recorded (its labels) with the text layout.
//
// GUI rectangles are pixels with the origin at the top-left of the screen and y down; a label's
// text starts at its upper-left corner, wraps at its width and is clipped to its rectangle. The
// GUI is not scaled by any canvas.
//
// Thread-safety: main thread only.
#pragma once

#include <memory>

#include "platform/core/gui.h"
#include "platform/render/renderer.h"
#include "platform/text/text_layout.h"

namespace kingdoms {

struct GuiStyle {
  std::shared_ptr<FontSource> font;  // absent: labels draw nothing
  int fontSize = 20;
  Color textColor = Color::White();
};

class GuiDrawing {
 public:
  explicit GuiDrawing(GuiStyle style) : style_(std::move(style)) {}

  void Draw(const Gui& gui, Renderer& renderer, int screenWidth, int screenHeight);
  const GuiStyle& style() const { return style_; }

 private:
  GuiStyle style_;
  TextLayout layout_;
  VertexBuffer mesh_;
};

}  // namespace kingdoms
