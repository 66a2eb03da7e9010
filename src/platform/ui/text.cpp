/*
 * Turns a string and its settings into quads, and keeps them in step with the font and the canvas
 * scale. Setters only mark what is stale; OnPopulateMesh later does the layout and copies the
 * result into the buffer. Beside that path, a listener on the font marks the vertices dirty when
 * the font rebuilds, and it has to be removed before font_ changes.
 */
#include "platform/ui/text.h"

#include <array>

#include "platform/assets/font.h"
#include "platform/core/rect_transform.h"
#include "platform/device/platform_log.h"
#include "platform/text/dynamic_font.h"
#include "platform/ui/canvas.h"

namespace kingdoms {

// Vertices are marked in both cases; `layout` adds the layout mark for changes that can alter the
// preferred size. Alignment settings pass false, as they only shift glyphs within the box.
void Text::Changed(bool layout) {
  if (layout) SetLayoutDirty();
  SetVerticesDirty();
}

void Text::set_text(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  Changed(true);
}

void Text::set_font(std::shared_ptr<FontSource> font) {
  if (font_ == font) return;
  // Must come before the assignment: StopListening removes the listener through font_, and after
  // the swap it would no longer match listenedFont_.
  StopListening();
  font_ = std::move(font);
  if (gameObject() != nullptr && isActiveAndEnabled()) Listen();
  Changed(true);
  // The texture comes from the font, so a new font needs the material refreshed as well as the
  // mesh.
  SetMaterialDirty();
}

void Text::SetFontAsset(const Font& font) {
  auto opened = DynamicFont::Of(font);
  if (!opened.ok()) {
    PlatformLog::Write(LogType::Error, "The font '" + font.name() + "' cannot be used: " + opened.error());
    return;
  }
  set_font(std::move(opened).value());
}

void Text::set_fontSize(int value) { Store(fontSize_, value, true); }
void Text::set_fontStyle(FontStyle value) { Store(fontStyle_, value, true); }
void Text::set_lineSpacing(float value) { Store(lineSpacing_, value, true); }
void Text::set_supportRichText(bool value) { Store(richText_, value, true); }
void Text::set_alignment(TextAnchor value) { Store(alignment_, value, false); }
void Text::set_horizontalOverflow(HorizontalWrapMode value) { Store(horizontalOverflow_, value, true); }
void Text::set_verticalOverflow(VerticalWrapMode value) { Store(verticalOverflow_, value, true); }
void Text::set_resizeTextForBestFit(bool value) { Store(bestFit_, value, true); }
void Text::set_resizeTextMinSize(int value) { Store(bestFitMin_, value, true); }
void Text::set_resizeTextMaxSize(int value) { Store(bestFitMax_, value, true); }
void Text::set_alignByGeometry(bool value) { Store(alignByGeometry_, value, false); }

float Text::pixelsPerUnit() const {
  const Canvas* onCanvas = gameObject() != nullptr ? canvas() : nullptr;
  return onCanvas ? onCanvas->scaleFactor() : 1.0f;
}

TextSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextSettings s;
  s.font = font_;
  s.fontSize = fontSize_;
  s.fontStyle = fontStyle_;
  s.lineSpacing = lineSpacing_;
  s.richText = richText_;
  s.alignment = alignment_;
  s.horizontalOverflow = horizontalOverflow_;
  s.verticalOverflow = verticalOverflow_;
  s.bestFit = bestFit_;
  s.bestFitMinSize = bestFitMin_;
  s.bestFitMaxSize = bestFitMax_;
  s.color = color();
  s.extents = extents;
  const RectTransform* rect = rectTransform();
  s.pivot = rect ? rect->pivot() : Vector2(0.5f);
  s.scaleFactor = pixelsPerUnit();
  s.alignByGeometry = alignByGeometry_;
  return s;
}

Texture2D* Text::mainTexture() const { return font_ ? font_->texture() : nullptr; }

float Text::preferredWidth() const {
  if (!font_) return 0;
  return TextLayout::PreferredWidth(text_, GetGenerationSettings({0, 0}));
}

float Text::preferredHeight() const {
  if (!font_) return 0;
  // Height depends on where lines wrap, so the current width goes in; the zero height is only a
  // placeholder for the value being asked for.
  return TextLayout::PreferredHeight(text_, GetGenerationSettings({GetPixelAdjustedRect().width, 0}));
}

void Text::OnPopulateMesh(VertexBuffer& buffer) {
  if (!font_) return;
  const TextSettings settings = GetGenerationSettings(GetPixelAdjustedRect().Size());
  // While this is set the rebuild listener ignores the font, so a rebuild set off by this layout
  // does not mark the text dirty again.
  building_ = true;
  layout_.Populate(text_, settings);
  building_ = false;
  builtPixelsPerUnit_ = settings.scaleFactor;
  const float unitsPerPixel = 1 / settings.scaleFactor;
  const auto vertices = layout_.vertices();
  // Leaves out the closing quad: 24 vertices give 20 drawn, or five quads. The test for at least 4
  // keeps the unsigned subtraction from wrapping on an empty layout.
  const std::size_t drawn = vertices.size() >= 4 ? vertices.size() - 4 : 0;
  for (std::size_t q = 0; q + 3 < drawn; q += 4) {
    std::array<UIVertex, 4> quad;
    for (std::size_t k = 0; k < 4; ++k) {
      quad[k] = vertices[q + k];
      // The layout works in pixels: at scale factor 2, a position of 30 becomes 15 units.
      quad[k].position *= unitsPerPixel;
    }
    buffer.AddQuad(quad);
  }
  // The atlas may have grown while laying out: the texture handed to the renderer follows.
  SetMaterialDirty();
}

void Text::Listen() {
  // Makes repeated calls harmless, so a font is not listened to twice.
  if (!font_ || listenedFont_ == font_.get()) return;
  StopListening();
  listenedFont_ = font_.get();
  // The callback holds a handle instead of `this`, and checks it, in case it runs when the text is
  // gone. reactsToRebuilds_ is read at each call, so switching it needs no new registration.
  Handle<Text> self(this);
  listenerId_ = font_->AddRebuildListener([self] {
    Text* text = self.Get();
    if (text != nullptr && text->reactsToRebuilds_ && !text->building_) text->SetVerticesDirty();
  });
}

void Text::StopListening() {
  // listenedFont_ is a plain pointer that owns nothing; it is only compared, and the call goes
  // through font_, which keeps the font alive.
  if (listenedFont_ != nullptr && font_.get() == listenedFont_) font_->RemoveRebuildListener(listenerId_);
  listenedFont_ = nullptr;
  listenerId_ = 0;
}

void Text::OnEnable() {
  Listen();
  Graphic::OnEnable();
}

void Text::OnDisable() {
  StopListening();
  Graphic::OnDisable();
}

void Text::OnDestroy() { StopListening(); }

void Text::OnTransformChanged(TransformChange change) {
  Graphic::OnTransformChanged(change);
  // Zero means no mesh has been built yet, so there is nothing to renew. Comparing scales keeps
  // plain moves from causing a new layout.
  if (isActiveAndEnabled() && font_ && builtPixelsPerUnit_ != 0 && pixelsPerUnit() != builtPixelsPerUnit_) {
    SetVerticesDirty();
  }
}

}  // namespace kingdoms
