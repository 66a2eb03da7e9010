// What `kingdoms --screenshot` writes: the overlay's labels drawn as text inside their
// rectangles; and the screen options refused when they do not describe a screen.
#include "app/host_display.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "diagnostics/show_fps.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/device/screen.h"
#include "platform/render/render_test_support.h"

namespace kingdoms {
namespace {

class HostDisplayTest : public ::testing::Test {
 protected:
  // Screen is global state, so a size or safe area set by one test would otherwise leak into the
  // next.
  void TearDown() override { Screen::Reset(); }
  Player player;
};

TEST_F(HostDisplayTest, ScreenshotShowsTheOverlayLabelsAsText) {
  GameObject::Create("ShowFPS")->AddComponent<ShowFPS>();
  DisplayOptions options;
  options.screenshot = (std::filesystem::temp_directory_path() / "kingdoms_host_display_test.png").string();
  options.frames = 40;
  options.screen = "640x360";
  // Has to come before Open and the frames, so that they see the 640x360 screen.
  ASSERT_TRUE(ApplyScreenOptions(options).ok());
  auto display = HostDisplay::Open(options, player);
  ASSERT_TRUE(display.ok()) << display.error();
  ASSERT_TRUE(display.value()->takesScreenshot());
  ASSERT_TRUE(display.value()->RunScreenshot(player).ok());
  int width = 0, height = 0;
  const auto pixels = testing::ReadPng(options.screenshot, width, height);
  std::filesystem::remove(options.screenshot);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 360);
  // Three labels of 200 × 50 at x = 100, y = 100, 150 and 200 from the top.
  int inLabels = 0, elsewhere = 0;
  int rowsWithText[3] = {0, 0, 0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The shift drops the low eight bits, so a pixel counts as lit only when something above
      // them is set.
      const bool lit = (testing::PixelAt(pixels, width, x, y) >> 8) != 0;
      const bool inside = x >= 100 && x < 300 && y >= 100 && y < 250;
      (inside ? inLabels : elsewhere) += lit ? 1 : 0;
      // Maps a row to its label: y = 100 to 149 gives 0, 150 to 199 gives 1, 200 to 249 gives 2.
      // Setting 1 instead of counting makes the sum below the number of labels that show text.
      if (lit && inside) rowsWithText[(y - 100) / 50] = 1;
    }
  }
  // The label area holds 200 × 150 = 30000 pixels, so this asks for just over 1 % of it to be lit.
  EXPECT_GT(inLabels, 300);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(rowsWithText[0] + rowsWithText[1] + rowsWithText[2], 3);
}

TEST_F(HostDisplayTest, ScreenAndSafeAreaOptions) {
  DisplayOptions options;
  options.screen = "2340x1080";
  options.safeArea = "80,0,2180,1080";
  ASSERT_TRUE(ApplyScreenOptions(options).ok());
  EXPECT_EQ(Screen::Width(), 2340);
  EXPECT_EQ(Screen::SafeArea(), (ScreenRect{80, 0, 2180, 1080}));
  for (const char* bad : {"2340", "0x10", "12x-3", "1280x720x", "wide"}) {
    options.screen = bad;
    // Cleared so that a refusal can only come from the screen size.
    options.safeArea.clear();
    EXPECT_FALSE(ApplyScreenOptions(options).ok()) << bad;
  }
  // A valid screen again, so the refusals below come from the safe area: too wide by one pixel, a
  // value short, a negative x, and no width.
  options.screen = "1280x720";
  for (const char* bad : {"0,0,1281,720", "1,2,3", "-1,0,10,10", "0,0,0,10"}) {
    options.safeArea = bad;
    EXPECT_FALSE(ApplyScreenOptions(options).ok()) << bad;
  }
  options.safeArea.clear();
  options.screenshot = "x.png";
  options.window = true;
  // Refused before any renderer is made, so no window opens and x.png is not written.
  EXPECT_FALSE(HostDisplay::Open(options, player).ok());
}

}  // namespace
}  // namespace kingdoms
