// Text: the graphic that shows a string, laid out by the text layout (platform/text).
//
// A text keeps its settings (font, size, style, line spacing, rich text, alignment, horizontal
// and vertical overflow, best fit, align-by-geometry) and its cached layout object. Setters
// store the value and mark the text dirty; the layout runs in the mesh build (R6), for the
// rectangle's size at that time. The mesh is the layout's vertices, in units (divided by the
// pixels per unit), four per character in character order, drawn as quads; the layout's closing
// four vertices stay in the layout object and are not drawn.
//
// Pixels per unit: the canvas scale factor, for TrueType and bitmap fonts alike (a bitmap font's
// glyph table is in pixels of its picture at scale 1). A change of the scale factor lays the
// text out again.
//
// Preferred width and height are computed when asked, from the current text, font and size (not
// from the last build), in units.
//
// Font-texture rebuilds: while the text is enabled it listens to its font's rebuild event and
// marks its mesh dirty (through the overridable SetVerticesDirty), so that it rebuilds before
// drawing in the same frame; set_reactsToFontRebuilds(false) suppresses that. Rebuilds that the
// text's own layout causes are not reported back to it (the layout already accounts for them).
//
// A text without a font draws nothing.
//
// Thread-safety: main thread only (a component).
#pragma once

#include <memory>
#include <string>

#include "platform/text/text_layout.h"
#include "platform/text/text_settings.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"
#include "platform/ui/text_target.h"

namespace kingdoms {

class Font;

class Text : public Graphic, public LayoutElement, public TextTarget {
 public:
  const std::string& text() const override { return text_; }
  void set_text(std::string text) override;

  const std::shared_ptr<FontSource>& font() const { return font_; }
  void set_font(std::shared_ptr<FontSource> font);
  // The dynamic font of a font asset (shared by every text of that asset); logs and keeps the
  // current font when the bytes do not open.
  void SetFontAsset(const Font& font);

  int fontSize() const { return fontSize_; }
  void set_fontSize(int size);
  FontStyle fontStyle() const { return fontStyle_; }
  void set_fontStyle(FontStyle style);
  float lineSpacing() const { return lineSpacing_; }
  void set_lineSpacing(float spacing);
  bool supportRichText() const { return richText_; }
  void set_supportRichText(bool value);
  TextAnchor alignment() const { return alignment_; }
  void set_alignment(TextAnchor anchor);
  HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
  void set_horizontalOverflow(HorizontalWrapMode mode);
  VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
  void set_verticalOverflow(VerticalWrapMode mode);
  bool resizeTextForBestFit() const { return bestFit_; }
  void set_resizeTextForBestFit(bool value);
  int resizeTextMinSize() const { return bestFitMin_; }
  void set_resizeTextMinSize(int size);
  int resizeTextMaxSize() const { return bestFitMax_; }
  void set_resizeTextMaxSize(int size);
  bool alignByGeometry() const { return alignByGeometry_; }
  void set_alignByGeometry(bool value);

  bool reactsToFontRebuilds() const { return reactsToRebuilds_; }
  void set_reactsToFontRebuilds(bool value) { reactsToRebuilds_ = value; }

  float pixelsPerUnit() const;
  // The layout settings for a box of `extents` units (a copyable value).
  TextSettings GetGenerationSettings(Vector2 extents) const;
  // The layout object of the last build (valid until the next one).
  TextLayout& cachedTextGenerator() { return layout_; }

  Texture2D* mainTexture() const override;
  float preferredWidth() const override;
  float preferredHeight() const override;

 protected:
  void OnPopulateMesh(VertexBuffer& buffer) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformChanged(TransformChange change) override;
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void Listen();
  void StopListening();
  void Changed(bool layout);
  // Stores a setting and marks what it affects.
  template <class T>
  void Store(T& member, T value, bool affectsLayout) {
    if (member == value) return;
    member = value;
    Changed(affectsLayout);
  }

  std::string text_;
  std::shared_ptr<FontSource> font_;
  int fontSize_ = 14;
  FontStyle fontStyle_ = FontStyle::Normal;
  float lineSpacing_ = 1;
  bool richText_ = true;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
  bool bestFit_ = false;
  int bestFitMin_ = 10;
  int bestFitMax_ = 40;
  bool alignByGeometry_ = false;
  bool reactsToRebuilds_ = true;

  TextLayout layout_;
  int listenerId_ = 0;
  FontSource* listenedFont_ = nullptr;
  bool building_ = false;
  float builtPixelsPerUnit_ = 0;
};

}  // namespace kingdoms
