// The text graphic on the real layout and fonts: its mesh keeps four vertices per character in
// units, preferred sizes follow the current text, a growing atlas rebuilds the other texts of
// the font before drawing, and what 100,000 characters do.
#include "platform/ui/text.h"

#include <gtest/gtest.h>

#include "platform/text/text_test_fonts.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

class TextTest : public UiTest {
 protected:
  Text* MakeText(const std::string& name, Rect area, const std::string& s) {
    auto* text = Box(name, root, area)->AddComponent<Text>();
    text->set_font(font);
    text->set_fontSize(20);
    text->set_text(s);
    return text;
  }
  std::shared_ptr<DynamicFont> font = testing::OpenFontFile(testing::kChineseFontPath);
};

TEST_F(TextTest, TheMeshHasFourVerticesPerCharacterInUnitsAndDrawsWithTheFontTexture) {
  canvas->set_scaling({CanvasScaleMode::ConstantPixelSize, 2});
  auto* text = MakeText("Label", {0, 0, 400, 100}, "刘备 <color=red>Liu</color>");
  Frame();
  ASSERT_EQ(renderer.batches.size(), 1u);
  const auto& batch = renderer.batches[0];
  // Markup counts: "刘备 " + "<color=red>" + "Liu" + "</color>" = 3 + 11 + 3 + 8 characters.
  EXPECT_EQ(text->cachedTextGenerator().vertexCount(), 4 * 25 + 4);
  EXPECT_EQ(batch.vertices.size(), 4u * 25) << "the closing four are not drawn";
  EXPECT_EQ(batch.texture, font->texture());
  // Layout pixels are units × 2: the mesh, in units, is half the layout's coordinates, and the
  // canvas scale brings it back to the same pixels on the screen.
  const UIVertex& layoutFirst = text->cachedTextGenerator().vertices()[0];
  EXPECT_EQ(text->pixelsPerUnit(), 2);
  EXPECT_NEAR(text->canvasRenderer()->vertices()[0].position.x, layoutFirst.position.x / 2, 1e-4f);
  EXPECT_NEAR(text->canvasRenderer()->vertices()[0].position.y, layoutFirst.position.y / 2, 1e-4f);
  EXPECT_NEAR(batch.vertices[0].position.x, layoutFirst.position.x, 1e-3f);
  EXPECT_NEAR(batch.vertices[0].position.y, layoutFirst.position.y, 1e-3f);
}

TEST_F(TextTest, SettersStoreAndTheBuildLaysOutOncePerFrame) {
  auto* text = MakeText("Label", {0, 0, 400, 100}, "a");
  Frame();
  const int builds = text->buildCount();
  text->set_text("ab");
  text->set_fontSize(24);
  text->set_alignment(TextAnchor::LowerCenter);
  EXPECT_EQ(text->buildCount(), builds) << "nothing is laid out in a setter";
  Frame();
  EXPECT_EQ(text->buildCount(), builds + 1);
  Frame();
  EXPECT_EQ(text->buildCount(), builds + 1);
}

TEST_F(TextTest, PreferredWidthFollowsTheCurrentTextBeforeAnyBuild) {
  auto* text = MakeText("Label", {0, 0, 400, 100}, "关羽");
  Frame();
  const float two = text->preferredWidth();
  text->set_text("关羽张飞");
  EXPECT_NEAR(text->preferredWidth(), 2 * two, 1.0f);
  EXPECT_GT(text->preferredHeight(), 0);
  text->set_font(nullptr);
  EXPECT_EQ(text->preferredWidth(), 0);
  Frame();
  EXPECT_TRUE(renderer.batches.empty()) << "a text without a font draws nothing";
}

TEST_F(TextTest, AGrowingAtlasRebuildsTheOtherTextsOfTheFontBeforeDrawing) {
  auto* first = MakeText("First", {0, 0, 400, 100}, "天下");
  auto* deaf = MakeText("Deaf", {0, 0, 400, 100}, "三国");
  deaf->set_reactsToFontRebuilds(false);
  Frame();
  const int firstBuilds = first->buildCount();
  const int deafBuilds = deaf->buildCount();
  const auto generation = font->textureGeneration();
  // Enough new glyphs at a large size to make the atlas grow.
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 600; ++c) {
    many += static_cast<char>(0xE0 | (c >> 12));
    many += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (c & 0x3F));
  }
  auto* big = MakeText("Big", {0, 0, 2000, 2000}, many);
  big->set_fontSize(64);
  Frame();
  ASSERT_GT(font->textureGeneration(), generation) << "the atlas grew";
  EXPECT_EQ(first->buildCount(), firstBuilds + 1) << "rebuilt in the same frame";
  EXPECT_FALSE(first->verticesDirty());
  EXPECT_EQ(deaf->buildCount(), deafBuilds) << "a text may ignore the rebuild event";
}

TEST_F(TextTest, AHundredThousandCharactersAreLaidOutWhole) {
  auto* text = MakeText("Long", {0, 0, 1000, 1000}, std::string(100000, 'x'));
  text->set_verticalOverflow(VerticalWrapMode::Overflow);
  Frame();
  ASSERT_EQ(renderer.batches.size(), 1u);
  EXPECT_EQ(renderer.batches[0].vertices.size(), 400000u) << "past 65,535 vertices, nothing cut";
  EXPECT_EQ(renderer.batches[0].indices.size(), 600000u);
}

}  // namespace
}  // namespace kingdoms
