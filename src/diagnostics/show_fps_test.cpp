/*
 * Checks the size texts on both sides of each unit boundary, then drives the overlay frame by
 * frame through the test player and reads back the labels it drew. Step lengths are binary
 * fractions, so the time sums are exact and the window's end falls on a known frame.
 */
#include "diagnostics/show_fps.h"

#include <gtest/gtest.h>

#include "platform/core/core_test_support.h"

namespace kingdoms {
namespace {

using testing::PlayerTest;

TEST(ShowFPSSizeText, KilobytesMegabytesGigabytes) {
  struct Case {
    double kilobytes;
    const char* text;
  };
  for (const Case& c : {Case{512, "512KB"}, Case{0, "0KB"}, Case{1023.5, "1023.5KB"}, Case{1024, "1.00MB"},
                        Case{2048, "2.00MB"}, Case{1048575, "1024.00MB"}, Case{3.0 * 1048576, "3.00GB"}}) {
    EXPECT_EQ(ShowFPS::convertKBSize(c.kilobytes), c.text) << c.kilobytes;
  }
}

std::vector<std::string> LabelTexts(const Gui& gui) {
  std::vector<std::string> texts;
  for (const GuiLabel& l : gui.labels()) texts.push_back(l.text);
  return texts;
}

TEST_F(PlayerTest, OverlayShowsZeroUntilTheFirstWindowEnds) {
  player.Step(1.0);  // the overlay measures from its own creation
  auto* overlay = GameObject::Create("Overlay")->AddComponent<ShowFPS>();
  player.StepFrames(4, 0.125);  // 0.5 s: the window is not over yet
  EXPECT_THAT(LabelTexts(player.gui()), ::testing::ElementsAre("FPS:0.00", "可用内存:", "占用内存:"));
  ASSERT_EQ(player.gui().labels().size(), 3u);
  EXPECT_EQ(player.gui().labels()[2].position, (Rect{100, 200, 200, 50}));

  // The window opened at 1.0 s and 0.5 s did not close it; this fifth frame brings it to 0.625 s,
  // and 5 / 0.625 gives 8.
  player.Step(0.125);  // 5 frames in 0.625 s
  const auto texts = LabelTexts(player.gui());
  EXPECT_EQ(texts[0], "FPS:8.00");
  EXPECT_NE(texts[1], "可用内存:") << "the device's available memory is shown";
  EXPECT_TRUE(texts[2].ends_with("MB") || texts[2].ends_with("GB")) << texts[2];
  EXPECT_DOUBLE_EQ(overlay->fps(), 8.0);
}

}  // namespace
}  // namespace kingdoms
