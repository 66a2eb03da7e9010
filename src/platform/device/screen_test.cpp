/*
 * Checks the defaults, how a new size affects the safe area, and the refusal of empty sizes; the
 * figures are process-wide, so the fixture resets them around each test.
 */
#include "platform/device/screen.h"

#include <gtest/gtest.h>

#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Screen::Reset(); }
  void TearDown() override { Screen::Reset(); }
};

TEST_F(ScreenTest, DefaultsToA1280x720ScreenThatIsAllSafe) {
  EXPECT_EQ(Screen::Width(), 1280);
  EXPECT_EQ(Screen::Height(), 720);
  EXPECT_EQ(Screen::SafeArea(), (ScreenRect{0, 0, 1280, 720}));
  EXPECT_GT(Screen::Dpi(), 0);
}

TEST_F(ScreenTest, NewSizeResetsTheSafeAreaToTheWholeScreen) {
  // Leaves 88 pixels free on both sides: 88 + 1104 + 88 = 1280.
  Screen::SetSafeArea({88, 0, 1104, 720});
  EXPECT_EQ(Screen::SafeArea(), (ScreenRect{88, 0, 1104, 720}));
  Screen::SetSize(2340, 1080);
  EXPECT_EQ(Screen::Width(), 2340);
  EXPECT_EQ(Screen::Height(), 1080);
  EXPECT_EQ(Screen::SafeArea(), (ScreenRect{0, 0, 2340, 1080}));
  Screen::SetSafeArea({120, 0, 2100, 1080});
  EXPECT_EQ(Screen::SafeArea(), (ScreenRect{120, 0, 2100, 1080}));
}

TEST_F(ScreenTest, SizeWithoutAreaIsIgnoredWithAWarning) {
  LogCapture log;
  Screen::SetSize(0, 0);
  // The width alone would be valid, but the pair is refused whole, so the width stays 1280.
  Screen::SetSize(800, -1);
  EXPECT_EQ(Screen::Width(), 1280);
  EXPECT_EQ(Screen::Height(), 720);
  EXPECT_EQ(log.Count(LogType::Warning), 2u);
}

}  // namespace
}  // namespace kingdoms
