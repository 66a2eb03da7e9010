/*
 * Shifts each character's quad by its place in the line, and marks the graphic dirty when the
 * spacing changes.
 */
#include "platform/ui/letter_spacing.h"

namespace kingdoms {

void LetterSpacing::set_spacing(float spacing) {
  if (spacing_ == spacing) return;
  spacing_ = spacing;
  MarkGraphicDirty();
}

void LetterSpacing::ModifyMesh(VertexBuffer& buffer) {
  const int count = buffer.vertexCount();
  if (spacing_ == 0 || count % 4 != 0) return;
  int inLine = 0;
  float previousLeft = 0;
  for (int quad = 0; quad * 4 < count; ++quad) {
    const float left = buffer.Get(quad * 4).position.x;
    // Left edges 0, 10, 20, 0 with spacing 2 give shifts 0, 2, 4, 0.
    if (quad > 0 && left < previousLeft) inLine = 0;
    previousLeft = left;
    for (int i = quad * 4; i < quad * 4 + 4; ++i) {
      UIVertex v = buffer.Get(i);
      v.position.x += spacing_ * static_cast<float>(inLine);
      buffer.Set(i, v);
    }
    ++inLine;
  }
}

}  // namespace kingdoms
