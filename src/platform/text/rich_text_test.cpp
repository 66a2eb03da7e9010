// The markup reader, the colour texts and UTF-8 decoding under the layout.
#include "platform/text/rich_text.h"

#include <gtest/gtest.h>

#include "platform/text/html_color.h"
#include "platform/text/utf8.h"

namespace kingdoms {
namespace {

// One character per letter of the pattern: g glyph, m markup, q quad box.
std::string Kinds(std::string_view text, bool richText = true) {
  std::string kinds;
  // Decoding comes first, so the pattern has one letter per code point, not per byte.
  for (const MarkedChar& m : MarkUp(DecodeUtf8(text), richText, {})) {
    kinds.push_back(m.kind == CharKind::Glyph ? 'g' : m.kind == CharKind::Markup ? 'm' : 'q');
  }
  return kinds;
}

// Comparing whole patterns checks the tag boundaries as well as the kinds: a tag read one
// character too long or too short changes the letter at that spot.
TEST(RichTextTest, TagsAreMarkupAndEverythingElseIsText) {
  const struct {
    const char* text;
    const char* kinds;
  } cases[] = {
      {"a<b>b</b>", "gmmmgmmmm"},
      {"<i>x</i>", "mmmgmmmm"},
      {"<color=red>x</color>", "mmmmmmmmmmmgmmmmmmmm"},
      {"<color=\"#ff000080\">x", "mmmmmmmmmmmmmmmmmmmg"},
      {"<size=30>x</size>", "mmmmmmmmmgmmmmmmm"},
      {"<quad name=a size=10 width=2/>", "qmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
      {"</b>", "gggg"},                       // closes nothing
      {"<color=bad>x", "gggggggggggg"},       // not a colour
      {"<size=0>x", "ggggggggg"},             // not a size
      {"<size=-1>x", "gggggggggg"},
      {"<quad size=x/>", "gggggggggggggg"},   // not a number
      {"<quad name=a>", "ggggggggggggg"},     // not closed with '/'
      {"<b", "gg"},
      {"<<b>", "gmmm"},
      {"<b>中</b>", "mmmgmmmm"},
      {"<中>", "ggg"},
  };
  for (const auto& c : cases) EXPECT_EQ(Kinds(c.text), c.kinds) << c.text;
  // With rich text off, all 8 characters stay glyphs.
  EXPECT_EQ(Kinds("<b>x</b>", false), "gggggggg");
}

// The letters a to g each stand at a point where the open tags differ, so one text checks every
// push and pop: b is blue inside red, c is red again, and d is back at size 20 while still red.
TEST(RichTextTest, StylesNestAndCloseInnermostFirst) {
  MarkUpBase base;
  base.size = 20;
  base.color = {1, 2, 3, 255};
  const auto m = MarkUp(DecodeUtf8("<color=red><size=30>a<color=blue>b</color>c</size>d</color>e<b><i>f</b>g"), true, base);
  // Finds the first glyph with this letter. A missing letter gives a default entry of size 0.
  auto at = [&](char32_t c) {
    for (const MarkedChar& x : m) {
      // The kind check is needed because the tags contain the same letters, such as the c of
      // "color".
      if (x.code == c && x.kind == CharKind::Glyph) return x;
    }
    return MarkedChar{};
  };
  EXPECT_EQ(at(U'a').size, 30);
  EXPECT_EQ(at(U'a').color, (Color32{255, 0, 0, 255}));
  EXPECT_EQ(at(U'b').color, (Color32{0, 0, 255, 255}));
  EXPECT_EQ(at(U'c').color, (Color32{255, 0, 0, 255}));
  EXPECT_EQ(at(U'd').size, 20);
  EXPECT_EQ(at(U'e').color, base.color);
  EXPECT_EQ(at(U'f').style, FontStyle::BoldAndItalic);
  EXPECT_EQ(at(U'g').style, FontStyle::Italic);  // an italic left open runs to the end
}

// The name attribute is accepted and ignored. The second text gives neither size nor width, so the
// height falls back to the base size 28 and the width to 1.
TEST(RichTextTest, QuadTagsTakeTheirSizeAndWidth) {
  MarkUpBase base;
  base.size = 28;
  auto m = MarkUp(DecodeUtf8("<quad name=smile size=24 width=1.5/>"), true, base);
  EXPECT_EQ(m[0].quadSize, 24);
  EXPECT_EQ(m[0].quadWidth, 1.5f);
  m = MarkUp(DecodeUtf8("<quad name=x/>"), true, base);
  EXPECT_EQ(m[0].quadSize, 28);
  EXPECT_EQ(m[0].quadWidth, 1);
}

TEST(HtmlColorTest, HexDigitsAndNames) {
  EXPECT_EQ(ParseHtmlColor("#FF8000"), (Color32{255, 128, 0, 255}));
  EXPECT_EQ(ParseHtmlColor("#ff800080"), (Color32{255, 128, 0, 128}));
  EXPECT_EQ(ParseHtmlColor("red"), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(ParseHtmlColor("Yellow"), (Color32{255, 255, 0, 255}));
  EXPECT_EQ(ParseHtmlColor("clear"), (Color32{0, 0, 0, 0}));
  // The '#' cases have 0, 3 or 7 characters after it, or a letter beyond f; a trailing blank
  // counts as a seventh digit. The others fail as names, "redd" by its length.
  for (const char* bad : {"", "#", "#fff", "#ff80001", "#gg0000", "ff8000", " red", "redd", "#ff8000 "}) {
    EXPECT_FALSE(ParseHtmlColor(bad).has_value()) << bad;
  }
}

// The bad inputs are a lone continuation byte, an overlong form, a cut-off sequence, a surrogate,
// a value above U+10FFFF, and a cut-off sequence before a letter. The last gives 3 characters: two
// bad bytes and the letter.
TEST(Utf8Test, EveryBadByteIsOneReplacementCharacter) {
  EXPECT_EQ(DecodeUtf8("a中😀"), U"a中😀");
  const struct {
    std::string bytes;
    std::size_t characters;
  } cases[] = {
      {"\x80", 1}, {"\xC0\x80", 2}, {"\xE4\xB8", 2}, {"\xED\xA0\x80", 3}, {"\xF4\x90\x80\x80", 4}, {"\xE4\xB8" "a", 3},
  };
  for (const auto& c : cases) {
    const std::u32string decoded = DecodeUtf8(c.bytes);
    EXPECT_EQ(decoded.size(), c.characters);
    EXPECT_EQ(decoded[0], kReplacementCharacter);
  }
  // Encoding is checked with characters of one, three and four bytes.
  EXPECT_EQ(EncodeUtf8(U"a中😀"), "a中😀");
}

}  // namespace
}  // namespace kingdoms
