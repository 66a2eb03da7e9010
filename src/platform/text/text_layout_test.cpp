// The layout's promises to the components that build meshes from it, over many kinds of string.
#include "platform/text/text_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/text/text_test_fonts.h"
#include "platform/text/utf8.h"

namespace kingdoms {
namespace {

std::shared_ptr<DynamicFont> ChineseFont() {
  static auto font = testing::OpenFontFile(testing::kChineseFontPath);
  return font;
}
std::shared_ptr<DynamicFont> LatinFont() {
  static auto font = testing::OpenFontFile(testing::kLatinFontPath);
  return font;
}

TextSettings Settings(std::shared_ptr<FontSource> font, Vector2 extents = {400, 200}) {
  TextSettings s;
  s.font = std::move(font);
  s.fontSize = 20;
  s.extents = extents;
  return s;
}

bool ZeroSize(std::span<const UIVertex> v, int c) {
  for (int k = 1; k < 4; ++k) {
    if (v[std::size_t(c * 4 + k)].position != v[std::size_t(c * 4)].position) return false;
  }
  return true;
}

float Width(std::span<const UIVertex> v, int c) { return v[std::size_t(c * 4 + 1)].position.x - v[std::size_t(c * 4)].position.x; }
float Height(std::span<const UIVertex> v, int c) { return v[std::size_t(c * 4)].position.y - v[std::size_t(c * 4 + 3)].position.y; }

struct LayoutCase {
  const char* name;
  std::string text;
  bool chinese = true;   // else the Latin font, which lacks Chinese glyphs
  bool richText = true;
  Vector2 extents{400, 200};
  int laidOut = -1;                // -1: every character
  int lines = 1;
  std::vector<int> zeroSize = {};  // characters drawn as zero-size quads
  std::vector<int> drawn = {};     // characters with a quad of their own size
  int quadAt = -1;                 // a quad tag's first character
  Vector2 quadSize{0, 0};
};

class LayoutGuarantees : public ::testing::TestWithParam<LayoutCase> {};

// The four-vertex rule, corner order, zero-size markup on its line, order, and the per-case facts.
TEST_P(LayoutGuarantees, HoldForTheString) {
  const LayoutCase& c = GetParam();
  TextSettings s = Settings(c.chinese ? std::shared_ptr<FontSource>(ChineseFont()) : LatinFont(), c.extents);
  s.richText = c.richText;
  TextLayout layout;
  layout.Populate(c.text, s);
  const int characters = static_cast<int>(DecodeUtf8(c.text).size());
  ASSERT_EQ(layout.characterCount(), characters);
  const int laidOut = c.laidOut < 0 ? characters : c.laidOut;
  ASSERT_EQ(layout.laidOutCharacterCount(), laidOut);
  ASSERT_EQ(layout.vertexCount(), 4 * laidOut + 4);
  EXPECT_EQ(static_cast<int>(layout.lines().size()), c.lines);
  const auto v = layout.vertices();
  for (int i = 0; i < laidOut; ++i) {
    SCOPED_TRACE("character " + std::to_string(i));
    const Vector3 tl = v[std::size_t(4 * i)].position, tr = v[std::size_t(4 * i + 1)].position;
    const Vector3 br = v[std::size_t(4 * i + 2)].position, bl = v[std::size_t(4 * i + 3)].position;
    EXPECT_EQ(tl.y, tr.y);
    EXPECT_EQ(bl.y, br.y);
    EXPECT_EQ(tl.x, bl.x);
    EXPECT_EQ(tr.x, br.x);
    EXPECT_GE(tr.x, tl.x);
    EXPECT_GE(tl.y, bl.y);
    const TextLine& line = layout.lines()[std::size_t(layout.characters()[std::size_t(i)].line)];
    EXPECT_GE(i, line.firstCharacter);
    EXPECT_LT(i, line.endCharacter);
    if (ZeroSize(v, i)) {
      EXPECT_LE(tl.y, line.top);
      EXPECT_GE(tl.y, line.top - line.height);
    }
    if (i > 0 && layout.characters()[std::size_t(i - 1)].line == layout.characters()[std::size_t(i)].line) {
      EXPECT_GE(layout.characters()[std::size_t(i)].x, layout.characters()[std::size_t(i - 1)].x);
    }
  }
  for (int i : c.zeroSize) EXPECT_TRUE(ZeroSize(v, i)) << "character " << i;
  for (int i : c.drawn) EXPECT_FALSE(ZeroSize(v, i)) << "character " << i;
  if (c.quadAt >= 0) {
    EXPECT_EQ(Width(v, c.quadAt), c.quadSize.x);
    EXPECT_EQ(Height(v, c.quadAt), c.quadSize.y);
  }
  // Lines stay inside the box width when they wrap.
  for (const TextLine& line : layout.lines()) {
    if (c.extents.x > 0) {
      EXPECT_LE(line.width, c.extents.x + 0.01f);
    }
  }
}

// The bold tag is 3 characters, "</b>" 4, the colour tag 12, "</color>" 8.
INSTANTIATE_TEST_SUITE_P(
    Strings, LayoutGuarantees,
    ::testing::Values(
        LayoutCase{.name = "Empty", .text = "", .lines = 1},
        LayoutCase{.name = "Latin", .text = "Hello", .drawn = {0, 1, 2, 3, 4}},
        LayoutCase{.name = "Markup", .text = "<b>ab</b> <color=#ff0000>c</color>",
                   .zeroSize = {0, 1, 2, 5, 6, 7, 8, 9, 10, 24, 26, 33}, .drawn = {3, 4, 25}},
        LayoutCase{.name = "MarkupAsTextWhenRichTextIsOff", .text = "<b>a</b>", .richText = false,
                   .drawn = {0, 1, 2, 3, 4, 5, 6, 7}},
        LayoutCase{.name = "UnknownTagsAreText", .text = "<color=nope>x</color><q>", .drawn = {0, 1, 11, 12, 20, 21, 22}},
        LayoutCase{.name = "LineBreaks", .text = "a\nb\n\nc", .lines = 4, .zeroSize = {1, 3, 4}, .drawn = {0, 2, 5}},
        LayoutCase{.name = "QuadTag", .text = "x<quad name=smile size=24 width=2/>y", .zeroSize = {2, 3, 34},
                   .drawn = {0, 35}, .quadAt = 1, .quadSize = {48, 24}},
        LayoutCase{.name = "QuadTagOfTheTextSize", .text = "<quad name=a/>", .quadAt = 0, .quadSize = {20, 20}},
        LayoutCase{.name = "ChineseWraps", .text = "三国志战略版本的测试文字", .extents = {90, 200}, .lines = 3},
        LayoutCase{.name = "ChineseAndLatinWrap", .text = "天下大势 Three Kingdoms 分久必合", .extents = {120, 200},
                   .lines = 4},
        LayoutCase{.name = "MissingGlyphsDrawABox", .text = "A中B", .chinese = false, .drawn = {0, 1, 2}},
        LayoutCase{.name = "TruncatedKeepsAPrefix", .text = "一二三四五六七八九十", .extents = {45, 30}, .laidOut = 2,
                   .lines = 1},
        LayoutCase{.name = "NothingFits", .text = "abc", .extents = {400, 5}, .laidOut = 0, .lines = 0},
        LayoutCase{.name = "BrokenUtf8", .text = "a\xff\xfe" "b", .drawn = {0, 1, 2, 3}},
        LayoutCase{.name = "Controls", .text = "a\tb\rc\x01", .zeroSize = {1, 3, 5}}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// A Chinese full stop never starts a line, so the character before it moves down with it.
TEST(TextLayoutTest, ClosingPunctuationNeverStartsALine) {
  TextSettings s = Settings(ChineseFont(), {80, 200});
  TextLayout layout;
  layout.Populate("一二三四。五六", s);  // four ideographs fill a line of 80 pixels
  ASSERT_GE(layout.lines().size(), 2u);
  EXPECT_EQ(layout.lines()[1].firstCharacter, 3);
}

// Latin words wrap whole at blanks; a word longer than the line is cut.
TEST(TextLayoutTest, LatinWrapsAtBlanksAndCutsLongWords) {
  TextSettings s = Settings(LatinFont(), {130, 300});
  TextLayout layout;
  layout.Populate("alpha beta gamma", s);
  ASSERT_EQ(layout.lines().size(), 2u);
  EXPECT_EQ(layout.lines()[1].firstCharacter, 11);  // "gamma"
  EXPECT_EQ(layout.characters()[11].x, layout.lines()[1].left);
  s.extents.x = 100;
  layout.Populate("abcdefghijklmnopqrstuvwxyz", s);
  EXPECT_GE(layout.lines().size(), 3u);
  for (const TextLine& line : layout.lines()) EXPECT_LE(line.width, 100.0f);
}

// Each anchor puts the line against its edges of the box.
TEST(TextLayoutTest, NineAnchorsAlignTheLinesInTheBox) {
  TextSettings s = Settings(LatinFont(), {200, 100});
  s.pivot = {0, 0};  // the box is (0, 0)-(200, 100)
  TextLayout layout;
  for (int anchor = 0; anchor < 9; ++anchor) {
    SCOPED_TRACE("anchor " + std::to_string(anchor));
    s.alignment = static_cast<TextAnchor>(anchor);
    layout.Populate("Wide", s);
    ASSERT_EQ(layout.lines().size(), 1u);
    const TextLine& line = layout.lines()[0];
    const Vector2 pivot = AnchorPivot(s.alignment);
    EXPECT_NEAR(line.left + line.width * pivot.x, 200 * pivot.x, 1.0f);
    const float bottom = line.top - line.height;
    EXPECT_NEAR(line.top - (line.top - bottom) * (1 - pivot.y), 100 * pivot.y, 1.0f);
  }
}

TEST(TextLayoutTest, KerningMovesPairsCloser) {
  auto font = LatinFont();
  ASSERT_TRUE(font->hasKerning());
  TextSettings s = Settings(font);
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  const float pair = TextLayout::PreferredWidth("AV", s);
  const float apart = TextLayout::PreferredWidth("A", s) + TextLayout::PreferredWidth("V", s);
  EXPECT_LT(pair, apart - 0.5f);
}

// Preferred sizes follow the text asked about, not the last layout; bold and size tags count.
TEST(TextLayoutTest, PreferredSizesComeFromTheTextAsked) {
  TextSettings s = Settings(ChineseFont(), {100, 50});
  TextLayout layout;
  layout.Populate("short", s);
  const float shortWidth = TextLayout::PreferredWidth("short", s);
  const float longWidth = TextLayout::PreferredWidth("a much longer line", s);
  EXPECT_GT(longWidth, 100);  // wider than the box: nothing wraps for the preferred width
  EXPECT_GT(longWidth, shortWidth);
  EXPECT_NEAR(shortWidth, layout.lines()[0].width, 0.01f);
  EXPECT_GT(TextLayout::PreferredWidth("<size=40>short</size>", s), shortWidth * 1.8f);
  // The height of all the wrapped lines, although the box cuts all but two of them.
  s.verticalOverflow = VerticalWrapMode::Overflow;
  layout.Populate("a much longer line that wraps", s);
  ASSERT_GE(layout.lines().size(), 3u);
  const float linesHeight = layout.lines().front().top - (layout.lines().back().top - layout.lines().back().height);
  s.verticalOverflow = VerticalWrapMode::Truncate;
  EXPECT_NEAR(TextLayout::PreferredHeight("a much longer line that wraps", s), linesHeight, 1.0f);
  s.scaleFactor = 2;  // answers stay in units
  EXPECT_NEAR(TextLayout::PreferredWidth("short", s), shortWidth, 1.0f);
}

TEST(TextLayoutTest, LineSpacingScalesTheDistanceBetweenBaselines) {
  TextSettings s = Settings(ChineseFont());
  TextLayout layout;
  layout.Populate("a\nb", s);
  const float single = layout.lines()[0].baseline - layout.lines()[1].baseline;
  s.lineSpacing = 2;
  layout.Populate("a\nb", s);
  EXPECT_NEAR(layout.lines()[0].baseline - layout.lines()[1].baseline, 2 * single, 1.0f);
}

TEST(TextLayoutTest, ScaleFactorLaysOutInPixels) {
  TextSettings s = Settings(ChineseFont(), {100, 100});
  TextLayout layout;
  layout.Populate("字", s);
  const float unitsWide = Width(layout.vertices(), 0);
  s.scaleFactor = 2;
  layout.Populate("字", s);
  EXPECT_NEAR(Width(layout.vertices(), 0), 2 * unitsWide, 2.0f);
  EXPECT_NEAR(layout.lines()[0].left, -100, 0.5f);  // the 100-unit box is 200 pixels wide
}

TEST(TextLayoutTest, BestFitChoosesTheLargestSizeThatFits) {
  TextSettings s = Settings(ChineseFont(), {120, 40});
  s.bestFit = true;
  s.bestFitMinSize = 8;
  s.bestFitMaxSize = 40;
  TextLayout layout;
  layout.Populate("短", s);
  EXPECT_GE(layout.fontSizeUsed(), 30);
  layout.Populate("一段很长的文字需要缩小才能放进这个框里面", s);
  const int used = layout.fontSizeUsed();
  EXPECT_LT(used, 20);
  EXPECT_EQ(layout.laidOutCharacterCount(), layout.characterCount());
  // One size larger would not fit.
  s.bestFit = false;
  s.fontSize = used + 1;
  layout.Populate("一段很长的文字需要缩小才能放进这个框里面", s);
  EXPECT_LT(layout.laidOutCharacterCount(), layout.characterCount());
}

TEST(TextLayoutTest, TagColoursAndTheBaseColourReachTheVertices) {
  TextSettings s = Settings(ChineseFont());
  s.color = {0, 0, 1, 1};
  TextLayout layout;
  layout.Populate("a<color=#00ff0080>b</color>c", s);
  const auto v = layout.vertices();
  EXPECT_EQ(v[0].color, (Color32{0, 0, 255, 255}));
  EXPECT_EQ(v[4 * 18].color, (Color32{0, 255, 0, 128}));
  EXPECT_EQ(v[4 * 27].color, (Color32{0, 0, 255, 255}));
}

// A string of 100,000 characters is laid out whole: 400,004 vertices, far past 16-bit indices.
TEST(TextLayoutTest, HundredThousandCharactersAreLaidOutWhole) {
  TextSettings s = Settings(ChineseFont(), {2000, 0});
  s.verticalOverflow = VerticalWrapMode::Overflow;
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "天下大势abcd \n";
  ASSERT_EQ(DecodeUtf8(text).size(), 100000u);
  TextLayout layout;
  layout.Populate(text, s);
  EXPECT_EQ(layout.vertexCount(), 400004);
  EXPECT_EQ(layout.lines().size(), 10001u);
}

// Aligned by geometry, a line's ink (not its pen) meets the box's edges.
TEST(TextLayoutTest, AlignByGeometryPutsTheInkOnTheEdges) {
  TextSettings s = Settings(LatinFont(), {200, 100});
  s.pivot = {0, 0};
  s.alignByGeometry = true;
  TextLayout layout;
  for (TextAnchor anchor : {TextAnchor::UpperLeft, TextAnchor::UpperRight}) {
    s.alignment = anchor;
    layout.Populate("jW", s);  // 'j' inks left of its pen
    const Rect ink = layout.bounds();
    if (anchor == TextAnchor::UpperLeft) {
      EXPECT_NEAR(ink.x, 0, 1.0f);
    } else {
      EXPECT_NEAR(ink.x + ink.width, 200, 1.0f);
    }
  }
  s.alignByGeometry = false;
  s.alignment = TextAnchor::UpperLeft;
  layout.Populate("jW", s);
  EXPECT_LT(layout.bounds().x, -0.5f);  // by the pen, the 'j' hangs out of the box
}

// Settings a script may set to anything still lay every character out.
TEST(TextLayoutTest, HostileSettingsKeepTheGuarantee) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  TextLayout layout;
  const std::string text = "a<size=999>b</size> 中<quad size=1000 width=1000/>";
  for (int size : {-5, 0, 1, 1000000000}) {
    for (float scale : {nan, -1.0f, 0.0f, 1e6f}) {
      for (Vector2 extents : {Vector2{-10, -10}, Vector2{nan, nan}, Vector2{inf, 5}}) {
        TextSettings s = Settings(ChineseFont(), extents);
        s.fontSize = size;
        s.scaleFactor = scale;
        s.lineSpacing = nan;
        s.verticalOverflow = VerticalWrapMode::Overflow;
        layout.Populate(text, s);
        EXPECT_EQ(layout.vertexCount(), 4 * 49 + 4) << size << " " << scale;
        s.bestFit = true;
        s.bestFitMinSize = -100;
        s.bestFitMaxSize = 1000000000;
        layout.Populate(text, s);
        EXPECT_EQ(layout.vertexCount(), 4 * 49 + 4);
      }
    }
  }
}

TEST(TextLayoutTest, WithoutAFontEveryCharacterStillHasFourVertices) {
  TextSettings s;
  TextLayout layout;
  layout.Populate("abc", s);
  EXPECT_EQ(layout.vertexCount(), 16);
}

// Growing the atlas raises the rebuild event during the layout that caused it, and the layout's
// coordinates belong to the grown texture.
TEST(TextLayoutTest, AtlasGrowthRaisesTheRebuildEventAndTheLayoutFollows) {
  auto font = testing::OpenFontFile(testing::kChineseFontPath);
  int rebuilds = 0;
  font->AddRebuildListener([&] { ++rebuilds; });
  TextSettings s = Settings(font, {4000, 0});
  s.fontSize = 64;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  std::u32string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 120; ++c) many.push_back(c);
  TextLayout layout;
  layout.Populate(EncodeUtf8(many), s);
  EXPECT_GT(rebuilds, 0);
  EXPECT_GT(font->texture()->height(), GlyphAtlas::kInitialHeight);
  // Every glyph's coordinates name its own picture in the grown texture: its top-left texel is inked.
  const Texture2D& texture = *font->texture();
  int inked = 0;
  for (int i = 0; i < layout.laidOutCharacterCount(); ++i) {
    const Vector2 tl = layout.vertices()[std::size_t(4 * i)].uv0;
    const Vector2 br = layout.vertices()[std::size_t(4 * i + 2)].uv0;
    bool any = false;
    for (int y = int(br.y * texture.height()); y < int(tl.y * texture.height()) && !any; ++y) {
      for (int x = int(tl.x * texture.width()); x < int(br.x * texture.width()) && !any; ++x) {
        any = (texture.GetPixel(x, texture.height() - 1 - y) & 0xFF) != 0;
      }
    }
    inked += any ? 1 : 0;
  }
  EXPECT_EQ(inked, 120);
  EXPECT_EQ(texture.GetPixel(0, texture.height() - 1), 0u);  // texture coordinate (0, 0) stays empty
}

}  // namespace
}  // namespace kingdoms
