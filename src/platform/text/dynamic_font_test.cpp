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

}  // namespace
}  // namespace kingdoms
