/*
 * Turns each recorded GUI label into one textured, clipped batch of glyph quads. The layout and
 * mesh members are refilled for every label, so their storage is reused but one object cannot
 * serve two draws at once.
 */
#include "platform/render/gui_drawing.h"

namespace kingdoms {

void GuiDrawing::Draw(const Gui& gui, Renderer& renderer, int, int screenHeight) {
  if (style_.font == nullptr) return;
  TextSettings settings;
  settings.font = style_.font;
  settings.fontSize = style_.fontSize;
  settings.color = style_.textColor;
  settings.alignment = TextAnchor::UpperLeft;
  // Lines that do not fit are still laid out; the clip rectangle below cuts them at the label's
  // edge.
  settings.verticalOverflow = VerticalWrapMode::Overflow;
  settings.pivot = {0, 0};
  for (const GuiLabel& label : gui.labels()) {
    settings.extents = {label.position.width, label.position.height};
    layout_.Populate(label.text, settings);
    // The layout's origin is the label's bottom-left corner, in screen pixels with y up.
    const Vector3 origin{label.position.x, static_cast<float>(screenHeight) - label.position.y - label.position.height, 0};
    mesh_.Clear();
    const auto vertices = layout_.vertices();
    for (std::size_t i = 0; i + 4 < vertices.size(); i += 4) {
      std::array<UIVertex, 4> quad{vertices[i], vertices[i + 1], vertices[i + 2], vertices[i + 3]};
      if (quad[0].position == quad[2].position) continue;  // zero-size: nothing to draw
      for (UIVertex& v : quad) v.position += origin;
      mesh_.AddQuad(quad);
    }
    DrawBatch batch;
    batch.vertices = mesh_.vertices();
    batch.indices = mesh_.indices();
    batch.texture = style_.font->texture();
    batch.clipped = true;
    // The clip uses the same y-up pixels as the text. On a screen 600 high, a label at y 10 with
    // height 20 has its bottom at 600 - 10 - 20 = 570.
    batch.clip = {origin.x, origin.y, label.position.width, label.position.height};
    renderer.Draw(batch);
  }
}

}  // namespace kingdoms
