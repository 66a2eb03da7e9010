/*
 * Plays host and frame loop in turn on one thread: the tests push input, call BeginFrame and check
 * what the new frame shows. They cover the frame boundary for keys, pointer events and typed text,
 * including input pushed while a frame is running.
 */
#include "platform/device/input.h"

#include <gtest/gtest.h>

namespace kingdoms {
namespace {

// The queue is shared by the whole process, so it is emptied on both sides of each test to keep
// input from leaking into another.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { Input::ResetForTests(); }
  void TearDown() override { Input::ResetForTests(); }
};

TEST_F(InputTest, BackKeyIsDownForExactlyTheFrameThatTookIt) {
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));

  Input::PushKeyDown(KeyCode::Escape);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));  // not before the next frame begins
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));  // asking twice in a frame does not consume it

  Input::PushKeyDown(KeyCode::Escape);  // pushed during the frame: belongs to the next one
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  // Nothing was pushed since the last BeginFrame, so the key is no longer down.
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
}

TEST_F(InputTest, SeveralPressesInOneFrameCountOnce) {
  Input::PushKeyDown(KeyCode::Escape);
  Input::PushKeyDown(KeyCode::Escape);
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  // Both presses were taken by the first frame; the second is not kept for this one.
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
}

TEST_F(InputTest, PointerEventsBelongToOneFrameInPushOrder) {
  // The values are phase, x, y and pointer id; the remaining fields keep their defaults.
  const PointerEvent down{PointerPhase::Down, 10, 20, 0};
  const PointerEvent move{PointerPhase::Move, 15, 25, 0};
  const PointerEvent second{PointerPhase::Down, 300, 40, 1};
  const PointerEvent up{PointerPhase::Up, 16, 26, 0};
  Input::PushPointer(down);
  Input::PushPointer(move);
  Input::PushPointer(second);
  Input::BeginFrame();
  Input::PushPointer(up);
  // The comparison covers each field and the order; "up" is absent because it was pushed after
  // BeginFrame.
  EXPECT_EQ(Input::PointerEvents(), (std::vector<PointerEvent>{down, move, second}));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));

  Input::BeginFrame();
  EXPECT_EQ(Input::PointerEvents(), (std::vector<PointerEvent>{up}));
  Input::BeginFrame();
  EXPECT_TRUE(Input::PointerEvents().empty());
}

}  // namespace
}  // namespace kingdoms

namespace kingdoms {
namespace {

TEST_F(InputTest, TypedTextAndEditingKeysBelongToOneFrame) {
  // Two pushes within one frame are joined into a single text in push order.
  Input::PushText("关");
  Input::PushText("羽");
  Input::PushKeyDown(KeyCode::Backspace);
  // The last three values are button 0, scrollX 0 and scrollY 2.5.
  Input::PushPointer({PointerPhase::Scroll, 5, 6, kMousePointer, 0, 0, 2.5f});
  Input::BeginFrame();
  EXPECT_EQ(Input::TypedText(), "关羽");
  EXPECT_EQ(Input::KeysDown(), (std::vector<KeyCode>{KeyCode::Backspace}));
  ASSERT_EQ(Input::PointerEvents().size(), 1u);
  EXPECT_EQ(Input::PointerEvents()[0].scrollY, 2.5f);
  // An empty frame must clear the text and the keys as well as the pointer events.
  Input::BeginFrame();
  EXPECT_TRUE(Input::TypedText().empty());
  EXPECT_TRUE(Input::KeysDown().empty());
}

}  // namespace
}  // namespace kingdoms
