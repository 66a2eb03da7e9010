/*
 * Checks the table-driven font on its own and through TextLayout, using a two-digit table made for
 * size 32. The cases cover positions at the own size and at double size, a character without a
 * record, and when a replaced table notifies listeners.
 */
#include "platform/text/bitmap_font.h"

#include <gtest/gtest.h>

#include "platform/text/text_layout.h"

namespace kingdoms {
namespace {

// Two records as a font description turns them into: y counted down from the line's top.
std::shared_ptr<BitmapFont> DigitsFont() {
  auto font = std::make_shared<BitmapFont>("digits", 32);
  BitmapGlyph one;
  one.index = '1';
  // The glyph starts 4 pixels below the line's top and is 20 high, so it spans y from -24 to -4.
  one.minX = 0, one.maxX = 10, one.minY = -4 - 20, one.maxY = -4, one.advance = 12;
  one.uv = {Vector2{0, 1}, Vector2{0.5f, 1}, Vector2{0.5f, 0.5f}, Vector2{0, 0.5f}};
  BitmapGlyph two = one;
  two.index = '2';
  two.advance = 14;
  two.uv = {Vector2{0.5f, 1}, Vector2{1, 1}, Vector2{1, 0.5f}, Vector2{0.5f, 0.5f}};
  font->SetGlyphTable({one, two});
  return font;
}

TEST(BitmapFontTest, LaysOutFromItsTableAtItsOwnSizeAndScaled) {
  auto font = DigitsFont();
  TextSettings s;
  s.font = font;
  s.fontSize = 32;
  s.pivot = {0, 1};  // origin at the top-left of the box
  s.extents = {200, 100};
  TextLayout layout;
  layout.Populate("12", s);
  // The two characters give 12 vertices: four for each, and four more that the layout adds.
  ASSERT_EQ(layout.vertexCount(), 12);
  const auto v = layout.vertices();
  EXPECT_EQ(v[0].position, (Vector3{0, -4, 0}));   // top-left of '1', 4 below the line's top
  EXPECT_EQ(v[2].position, (Vector3{10, -24, 0}));
  EXPECT_EQ(v[4].position.x, 12);                 // '2' after the advance of '1'
  EXPECT_EQ(v[5].uv0, (Vector2{1, 1}));
  s.fontSize = 64;
  layout.Populate("12", s);
  // Size 64 over own size 32 doubles the corner (10, -24) seen above.
  EXPECT_EQ(layout.vertices()[2].position, (Vector3{20, -48, 0}));
}

TEST(BitmapFontTest, UnknownCharactersKeepTheirVerticesAndDrawNothing) {
  auto font = DigitsFont();
  TextSettings s;
  s.font = font;
  s.fontSize = 32;
  TextLayout layout;
  layout.Populate("1x2", s);
  ASSERT_EQ(layout.vertexCount(), 16);
  const auto v = layout.vertices();
  // Opposite corners of the quad for 'x' coincide, so it covers no area.
  EXPECT_EQ(v[4].position, v[6].position);
  EXPECT_EQ(v[8].position.x - v[0].position.x, 12);  // 'x' advanced nothing
  GlyphBox box;
  EXPECT_FALSE(font->Glyph(U'x', 32, FontStyle::Normal, box));
}

TEST(BitmapFontTest, ANewTableRaisesTheRebuildEvent) {
  auto font = DigitsFont();
  int rebuilds = 0;
  const int id = font->AddRebuildListener([&] { ++rebuilds; });
  // The parameter is taken by value, so the font's own table can be passed back to it.
  font->SetGlyphTable(font->glyphTable());
  EXPECT_EQ(rebuilds, 1);
  font->RemoveRebuildListener(id);
  // An empty table raises the event too; the count stays at 1 because the listener is gone.
  font->SetGlyphTable({});
  EXPECT_EQ(rebuilds, 1);
}

}  // namespace
}  // namespace kingdoms
