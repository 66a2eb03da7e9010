#include "platform/text/dynamic_font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/assets/font.h"
#include "platform/text/text_test_fonts.h"

namespace kingdoms {
namespace {

std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every text of one font asset shares one dynamic font, so one atlas texture.
TEST(DynamicFontTest, AFontAssetKeepsOneDynamicFont) {
  std::string error;
  auto asset = Font::Decode("wqy", SharedBytes::FromVector(ReadFile(testing::kChineseFontPath)), error);
  ASSERT_NE(asset, nullptr) << error;
  auto first = DynamicFont::Of(*asset);
  auto second = DynamicFont::Of(*asset);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value(), second.value());
  // The dynamic font outlives the asset for whoever still holds it.
  std::shared_ptr<DynamicFont> kept = first.value();
  asset.reset();
  GlyphBox box;
  EXPECT_TRUE(kept->Glyph(U'国', 20, FontStyle::Normal, box));
  EXPECT_FALSE(box.empty());
}

TEST(DynamicFontTest, BytesThatAreNoFontAreAnError) {
  auto font = DynamicFont::Open("junk", SharedBytes::FromVector({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_FALSE(font.ok());
  EXPECT_FALSE(DynamicFont::Open("empty", SharedBytes()).ok());
  // A font cut short: FreeType may open its directory, but nothing it answers may crash.
  std::vector<std::uint8_t> cut = ReadFile(testing::kLatinFontPath);
  cut.resize(cut.size() / 3);
  auto partial = DynamicFont::Open("cut", SharedBytes::FromVector(cut));
  if (partial.ok()) {
    GlyphBox box;
    partial.value()->Glyph(U'A', 20, FontStyle::Bold, box);
    partial.value()->Glyph(U'~', 20, FontStyle::Italic, box);
    (void)partial.value()->Line(20);
  }
}

// Styles and sizes are glyphs of their own; sizes beyond the largest are clamped.
TEST(DynamicFontTest, StylesAndSizesAreSeparateGlyphs) {
  auto font = testing::OpenFontFile(testing::kLatinFontPath);
  GlyphBox regular, bold, italic, huge;
  font->Glyph(U'H', 20, FontStyle::Normal, regular);
  font->Glyph(U'H', 20, FontStyle::Bold, bold);
  font->Glyph(U'H', 20, FontStyle::Italic, italic);
  EXPECT_GT(bold.advance, regular.advance);
  EXPECT_NE(italic.uv[0], regular.uv[0]);
  EXPECT_NE(bold.uv[0], regular.uv[0]);
  font->Glyph(U'H', 100000, FontStyle::Normal, huge);
  EXPECT_LE(huge.maxY - huge.minY, DynamicFont::kMaxPixelSize);
  EXPECT_EQ(font->cachedGlyphCount(), 4u);
}

// A full atlas at its largest is cleared and filled again; the glyphs asked for after that are
// drawn from the new pictures.
TEST(DynamicFontTest, AFullAtlasIsClearedAndRefilled) {
  auto font = testing::OpenFontFile(testing::kChineseFontPath);
  int rebuilds = 0;
  font->AddRebuildListener([&] { ++rebuilds; });
  GlyphBox box;
  const std::uint64_t start = font->textureGeneration();
  std::size_t most = 0;
  for (char32_t c = 0x4E00; c < 0x4E00 + 60; ++c) {
    font->Glyph(c, 500, FontStyle::Normal, box);
    most = std::max(most, font->cachedGlyphCount());
  }
  EXPECT_LT(font->cachedGlyphCount(), most);  // the cache was dropped with the pictures
  EXPECT_LE(font->texture()->height(), GlyphAtlas::kMaxHeight);
  EXPECT_EQ(static_cast<std::uint64_t>(rebuilds), font->textureGeneration() - start);
  // The last glyph's picture is where its coordinates say: its middle is inked.
  const Texture2D& t = *font->texture();
  const Vector2 middle = (box.uv[0] + box.uv[2]) * 0.5f;
  const int x = static_cast<int>(middle.x * float(t.width()));
  const int yFromTop = t.height() - 1 - static_cast<int>(middle.y * float(t.height()));
  int inked = 0;
  for (int dy = -40; dy <= 40; ++dy) {
    for (int dx = -40; dx <= 40; ++dx) inked += (t.GetPixel(x + dx, yFromTop + dy) & 0xFF) != 0 ? 1 : 0;
  }
  EXPECT_GT(inked, 0);
}

}  // namespace
}  // namespace kingdoms
