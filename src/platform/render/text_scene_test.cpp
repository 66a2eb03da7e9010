// The text scene drawn in software matches its golden picture, docs/ui-pictures/text-scene.png;
// the GUI labels and the frame's layers draw where and in the order they promise.
//
// KINGDOMS_UPDATE_PICTURES=1 rewrites the golden picture from this build instead of comparing
// (look at it before committing it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/player.h"
#include "platform/device/screen.h"
#include "platform/render/frame_drawing.h"
#include "platform/render/gui_drawing.h"
#include "platform/render/render_test_support.h"
#include "platform/render/software_renderer.h"
#include "platform/text/text_test_fonts.h"

namespace kingdoms {
namespace {

const std::string kGoldenPicture = std::string(KINGDOMS_SOURCE_DIR) + "/docs/ui-pictures/text-scene.png";

// Glyph edges may round differently on another FreeType build; anything more is a change.
constexpr int kTolerance = 8;

TEST(TextSceneTest, SoftwarePictureMatchesTheGolden) {
  SoftwareRenderer renderer;
  renderer.BeginFrame(testing::kSceneWidth, testing::kSceneHeight, {0.1f, 0.12f, 0.16f, 1});
  testing::DrawTextScene(renderer);
  renderer.EndFrame();
  ASSERT_TRUE(renderer.WritePng("text-scene.png").ok());  // beside the test program, to look at
  const char* update = std::getenv("KINGDOMS_UPDATE_PICTURES");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(renderer.WritePng(kGoldenPicture).ok());
    GTEST_SKIP() << "golden picture rewritten: " << kGoldenPicture;
  }
  int width = 0, height = 0;
  const auto golden = testing::ReadPng(kGoldenPicture, width, height);
  ASSERT_FALSE(golden.empty()) << "cannot read " << kGoldenPicture;
  ASSERT_EQ(width, testing::kSceneWidth);
  ASSERT_EQ(height, testing::kSceneHeight);
  const testing::PictureDifference d = testing::Compare(renderer.pixels(), golden, kTolerance);
  EXPECT_EQ(d.pixelsOver, 0) << "largest channel difference " << d.largest << "; see text-scene.png in the build";
}

// A label's text starts at its rectangle's upper-left corner (GUI y points down) and stays inside it.
TEST(GuiDrawingTest, LabelsDrawInsideTheirRectanglesCountedFromTheTop) {
  GuiDrawing drawing({testing::OpenFontFile(testing::kChineseFontPath), 20, Color::White()});
  Gui gui;
  gui.Label({100, 10, 120, 30}, "FPS:60.00 可用内存 a long label that is cut at its rectangle");
  SoftwareRenderer renderer;
  renderer.BeginFrame(320, 120, Color::Black());
  drawing.Draw(gui, renderer, 320, 120);
  renderer.EndFrame();
  int inside = 0, outside = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool lit = (testing::PixelAt(renderer.pixels(), 320, x, y) >> 8) != 0;
      const bool inRect = x >= 100 && x < 220 && y >= 10 && y < 40;
      (inRect ? inside : outside) += lit ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

// The draw step begins a frame of the screen's size, draws layers by order (GUI on top), ends it.
TEST(FrameDrawingTest, LayersDrawInOrderEveryFrame) {
  Player player;
  Screen::SetSize(40, 20);
  SoftwareRenderer renderer;
  FrameDrawing frames(player, renderer);
  auto fill = [](Color32 color) {
    return [color](Renderer& r, int w, int h) {
      const VertexBuffer mesh = testing::QuadMesh({0, 0, float(w), float(h)}, color);
      r.Draw({mesh.vertices(), mesh.indices(), nullptr, false, {}});
    };
  };
  frames.AddLayer(FrameDrawing::kGuiLayer, fill({0, 0, 255, 255}));
  const int red = frames.AddLayer(0, fill({255, 0, 0, 255}));
  player.Step(0.016);
  ASSERT_EQ(renderer.width(), 40);
  ASSERT_EQ(renderer.height(), 20);
  EXPECT_EQ(testing::PixelAt(renderer.pixels(), 40, 5, 5), 0x0000FFFFu);
  frames.RemoveLayer(frames.AddLayer(FrameDrawing::kGuiLayer + 1, fill({0, 255, 0, 255})));
  frames.RemoveLayer(red);
  frames.AddLayer(FrameDrawing::kGuiLayer, fill({255, 255, 0, 255}));  // same order: after the blue
  player.Step(0.016);
  EXPECT_EQ(testing::PixelAt(renderer.pixels(), 40, 5, 5), 0xFFFF00FFu);
  Screen::Reset();
}

}  // namespace
}  // namespace kingdoms
