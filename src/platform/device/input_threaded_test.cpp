#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/device/input.h"

namespace kingdoms {
namespace {

// The host thread pushes while the main thread runs frames: every event arrives exactly once, in
// push order, and the key press shows in exactly one frame.
TEST(InputThreadedTest, EventsPushedFromAnotherThreadArriveOnceInOrder) {
  Input::ResetForTests();
  constexpr int kEvents = 20000;
  std::thread host([] {
    for (int i = 0; i < kEvents; ++i) {
      Input::PushPointer({PointerPhase::Move, static_cast<float>(i), 0, i % 3});
      if (i == kEvents / 2) Input::PushKeyDown(KeyCode::Escape);
    }
  });

  std::vector<float> seen;
  int framesWithKey = 0;
  auto runFrame = [&] {
    Input::BeginFrame();
    for (const PointerEvent& e : Input::PointerEvents()) seen.push_back(e.x);
    if (Input::GetKeyDown(KeyCode::Escape)) ++framesWithKey;
  };
  while (seen.size() < static_cast<size_t>(kEvents) / 2) runFrame();
  host.join();
  runFrame();
  runFrame();

  ASSERT_EQ(seen.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], static_cast<float>(i));
  EXPECT_EQ(framesWithKey, 1);
  Input::ResetForTests();
}

}  // namespace
}  // namespace kingdoms
