#include "platform/text/glyph_atlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace kingdoms {
namespace {

std::vector<std::uint8_t> Solid(int w, int h) { return std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h), 200); }

// The alpha of the texel at (x, y) counted from the bottom-left.
int AlphaAt(const Texture2D& t, int x, int y) { return static_cast<int>(t.GetPixel(x, t.height() - 1 - y) & 0xFF); }

TEST(GlyphAtlasTest, PicturesLandWhereTheirPlacesSayAndTheCornerStaysEmpty) {
  GlyphAtlas atlas("atlas");
  bool grew = true;
  std::vector<AtlasPlace> places;
  for (int i = 0; i < 50; ++i) {
    auto place = atlas.Add(20 + i % 7, 30, Solid(20 + i % 7, 30), grew);
    ASSERT_TRUE(place.has_value());
    EXPECT_FALSE(grew);
    places.push_back(*place);
  }
  const Texture2D& t = atlas.texture();
  for (const AtlasPlace& p : places) {
    EXPECT_EQ(AlphaAt(t, p.x, p.y), 200);
    EXPECT_EQ(AlphaAt(t, p.x + p.width - 1, p.y + p.height - 1), 200);
    EXPECT_EQ(AlphaAt(t, p.x + p.width, p.y), 0);  // the padding column
    EXPECT_FALSE(p.x < 2 && p.y < 2);
  }
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(AlphaAt(t, x, y), 0);
  }
  // Texture coordinates: top-left, top-right, bottom-right, bottom-left of the place.
  const auto uv = atlas.Uv(places[0]);
  EXPECT_FLOAT_EQ(uv[3].x, places[0].x / float(GlyphAtlas::kWidth));
  EXPECT_FLOAT_EQ(uv[3].y, places[0].y / float(t.height()));
  EXPECT_FLOAT_EQ(uv[0].y, (places[0].y + 30) / float(t.height()));
  EXPECT_FLOAT_EQ(uv[1].x, (places[0].x + places[0].width) / float(GlyphAtlas::kWidth));
}

// Growth doubles the height; pictures keep their places; at the largest size Add answers absent
// and Clear starts over with an empty texture.
TEST(GlyphAtlasTest, GrowsByDoublingThenRefusesUntilCleared) {
  GlyphAtlas atlas("atlas");
  bool grew = false;
  const auto first = atlas.Add(100, 100, Solid(100, 100), grew);
  ASSERT_TRUE(first.has_value());
  int growths = 0;
  std::optional<AtlasPlace> place;
  do {
    place = atlas.Add(200, 200, Solid(200, 200), grew);
    growths += grew ? 1 : 0;
  } while (place.has_value());
  EXPECT_EQ(growths, 4);  // 256 -> 512 -> 1024 -> 2048 -> 4096
  EXPECT_EQ(atlas.texture().height(), GlyphAtlas::kMaxHeight);
  EXPECT_EQ(AlphaAt(atlas.texture(), first->x, first->y), 200);
  EXPECT_FALSE(atlas.Add(GlyphAtlas::kWidth, 1, Solid(GlyphAtlas::kWidth, 1), grew).has_value());  // no room for padding
  atlas.Clear();
  EXPECT_EQ(atlas.texture().height(), GlyphAtlas::kInitialHeight);
  EXPECT_EQ(AlphaAt(atlas.texture(), first->x, first->y), 0);
  EXPECT_TRUE(atlas.Add(200, 200, Solid(200, 200), grew).has_value());
  EXPECT_FALSE(atlas.Add(3, 3, std::vector<std::uint8_t>(5), grew).has_value());  // coverage of the wrong size
}

}  // namespace
}  // namespace kingdoms
