// TextLayout: lays a string out with TextSettings into glyph quads, on its own or for a text
// component (which keeps one and reuses its buffers).
//
// The vertex guarantees, for every string (markup, line breaks, blanks, missing glyphs, empty):
//  - four vertices per character (code point, see utf8.h) of the string, markup characters
//    included, in character order, then four more (the closing line break) that are not drawn:
//    vertexCount() == 4 × laidOutCharacterCount() + 4;
//  - a character's four vertices are its top-left, top-right, bottom-right and bottom-left
//    corners, so vertex 4·i+3 is the bottom-left corner of character i;
//  - markup characters, blanks, line breaks and control characters get zero-size quads at the
//    pen position, on their line's baseline; the closing four sit at the pen after the last
//    laid-out character;
//  - a quad tag is one box at its first character ('<'), size high and size × width wide, whose
//    bottom edge lies on its line's descender line (baseline + descent) and which extends
//    upward from there (a tall box makes its line taller); the box samples the font's hollow
//    frame (FontSource::FrameBoxUv); the tag's other characters are markup;
//  - one quad per code point: kerning between neighbours, no shaping or ligatures;
//  - a character the font lacks draws the font's missing-glyph box and keeps its four vertices;
//  - with vertical truncation, the characters of the lines that fit (a prefix of the string)
//    have vertices, then the closing four; when no line fits only the closing four remain.
// Strings of any length are laid out whole; a mesh of more than 65,535 vertices is fine, as
// indices are 32-bit (a text of 100,000 characters has 400,004 vertices).
//
// Output: pixels (units × scaleFactor), relative to the pivot of the box, y up. Lines are
// aligned with the nine anchors inside the box; line starts and baselines sit on whole pixels.
// Wrapping breaks after blanks and around CJK characters (line_breaking.h) and cuts words longer
// than the line. Lines are lineSpacing × (descent of the line above + gap + ascent of the line)
// apart.
//
// Preferred sizes are computed from the text and settings passed (not from the last Populate),
// in units: the width of the widest line when nothing wraps, and the height of the lines when
// wrapped at the box's width and not cut.
//
// Glyphs are rendered into the font's atlas as they are asked for; if the atlas is rearranged
// while a string is laid out, the layout runs again so that all of its coordinates belong to the
// texture as it is now. (A single string with more distinct glyphs than the largest atlas holds
// keeps clearing it; after three runs it is drawn with some pictures out of date.)
//
// Thread-safety: main thread only (it renders glyphs into the font's atlas).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/render/ui_vertex.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_settings.h"

namespace kingdoms {

// One line of the last layout, pixels.
struct TextLine {
  int firstCharacter = 0;
  int endCharacter = 0;  // one past the last
  float top = 0;         // y of the line's top edge
  float height = 0;      // ascent − descent (+ gap but for the last line)
  float baseline = 0;
  float left = 0;        // x where the pen starts
  float width = 0;       // up to the end of the last non-blank character
};

// The pen of one laid-out character, pixels: where it starts, how far it moves, its line.
struct TextCharacter {
  float x = 0;
  float advance = 0;
  int line = 0;
};

class TextLayout {
 public:
  // Lays out `text` (UTF-8), replacing the previous result.
  void Populate(std::string_view text, const TextSettings& settings);

  // The vertices of the last Populate; callers may change them (texture coordinates of
  // placeholders, for example).
  std::span<UIVertex> vertices() { return vertices_; }
  std::span<const UIVertex> vertices() const { return vertices_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  // Characters of the last string, and the prefix of them that has vertices.
  int characterCount() const { return characterCount_; }
  int laidOutCharacterCount() const { return static_cast<int>(characters_.size()); }
  std::span<const TextLine> lines() const { return lines_; }
  std::span<const TextCharacter> characters() const { return characters_; }
  // The size used, in units: the settings' size, or what best fit chose.
  int fontSizeUsed() const { return fontSizeUsed_; }
  // The box around every drawn (not zero-size) quad, pixels; empty at the origin when none.
  Rect bounds() const { return bounds_; }

  static float PreferredWidth(std::string_view text, const TextSettings& settings);
  static float PreferredHeight(std::string_view text, const TextSettings& settings);

 private:
  std::vector<UIVertex> vertices_;
  std::vector<TextLine> lines_;
  std::vector<TextCharacter> characters_;
  int characterCount_ = 0;
  int fontSizeUsed_ = 0;
  Rect bounds_;
};

}  // namespace kingdoms
