/*
 * Checks the player's clocks, fixed-step accounting, phase order and real-time loop by running
 * frames and comparing what a probe component or the journal saw. Cases with exact times use Step,
 * so they do not depend on how fast the machine is.
 */
#include "platform/core/player.h"

#include <gtest/gtest.h>

#include "platform/core/core_test_support.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using testing::PlayerTest;

// Records the clocks it sees in each step.
class ClockProbe : public Component {
 public:
  std::vector<double> updateDeltas;
  int fixedSteps = 0;
  double fixedDeltaSeen = 0;

 protected:
  void FixedUpdate() override {
    ++fixedSteps;
    fixedDeltaSeen = Time::deltaTime();
  }
  void Update() override { updateDeltas.push_back(Time::deltaTime()); }
};

TEST_F(PlayerTest, ClocksScaleCapAndCount) {
  auto* probe = GameObject::Create("Probe")->AddComponent<ClockProbe>();
  player.Step(0.1);
  Time::set_timeScale(0.5);
  player.Step(0.1);
  player.Step(1.0);  // capped at a third of a second before scaling
  EXPECT_EQ(Time::frameCount(), 3);
  ASSERT_EQ(probe->updateDeltas.size(), 3u);
  EXPECT_DOUBLE_EQ(probe->updateDeltas[0], 0.1);
  EXPECT_DOUBLE_EQ(probe->updateDeltas[1], 0.05);
  EXPECT_DOUBLE_EQ(probe->updateDeltas[2], 0.5 / 3.0);
  // The cap and the scale leave the unscaled clocks alone: 0.1 + 0.1 + 1.0.
  EXPECT_DOUBLE_EQ(Time::unscaledTime(), 1.2);
  EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 1.2);
  EXPECT_NEAR(Time::time(), 0.1 + 0.05 + 0.5 / 3.0, 1e-12);
}

TEST_F(PlayerTest, FixedStepsFollowAccumulatedGameTime) {
  auto* probe = GameObject::Create("Probe")->AddComponent<ClockProbe>();
  player.Step(0.05);  // 2 steps, 0.01 carried
  EXPECT_EQ(probe->fixedSteps, 2);
  player.Step(0.01);  // 0.02 accumulated: one more
  EXPECT_EQ(probe->fixedSteps, 3);
  // Only 0.005 has built up since the last step, too little for another.
  player.Step(0.005);
  EXPECT_EQ(probe->fixedSteps, 3);
  EXPECT_DOUBLE_EQ(probe->fixedDeltaSeen, 0.02);
  Time::set_timeScale(0);
  player.Step(0.1);
  EXPECT_EQ(probe->fixedSteps, 3) << "a stopped clock takes no fixed steps";
}

TEST_F(PlayerTest, PhaseHooksRunInFrameOrder) {
  std::vector<std::string>& order = journal;
  GameObject::Create("R")->AddComponent<testing::Recorder>(&order, "c");
  order.clear();
  // Registered in the reverse of frame order, so the sequence below comes from the phases and not
  // from registration.
  player.AddPhaseHook(Player::Phase::Draw, [&] { order.push_back("draw"); });
  player.AddPhaseHook(Player::Phase::UiRebuild, [&] { order.push_back("ui"); });
  const int start = player.AddPhaseHook(Player::Phase::FrameStart, [&] { order.push_back("start"); });
  player.Post([&] { order.push_back("posted"); });
  player.Step(0.02);
  EXPECT_THAT(order, ElementsAre("posted", "start", "c.Start", "c.FixedUpdate", "c.Update", "c.LateUpdate", "ui",
                                 "c.OnGUI", "draw"));
  player.RemovePhaseHook(start);
  order.clear();
  player.Step(0.001);
  // Start has already run, the first hook is gone and 0.001 is too short for a fixed step.
  EXPECT_THAT(order, ElementsAre("c.Update", "c.LateUpdate", "ui", "c.OnGUI", "draw"));
}

TEST_F(PlayerTest, RunStopsWhenAskedAndFeedsRealTime) {
  auto* probe = GameObject::Create("Probe")->AddComponent<ClockProbe>();
  // stopWhen is asked before each frame, so the loop ends once the fifth Update is recorded and no
  // sixth frame begins.
  const int64_t frames = player.Run({.targetFrameRate = 0, .maxSeconds = 0, .stopWhen = [&] {
                                       return probe->updateDeltas.size() >= 5;
                                     }});
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(probe->updateDeltas[0], 0.0) << "the first real-time frame has no length";
  EXPECT_GT(Time::realtimeSinceStartup(), 0.0);

  // The request has to come from inside the frame, since Run clears the flag on entry; the posted
  // task sets it, and that frame still completes and counts.
  player.Post([&] { player.RequestStop(); });
  EXPECT_EQ(player.Run({.targetFrameRate = 1000, .maxSeconds = 0, .stopWhen = {}}), 1);
}

}  // namespace
}  // namespace kingdoms
