/*
 * Drives tweens through a test player's frames and checks the values they write, when they start
 * and how they end. The fixture supplies an object with a plain alpha field, so a fade can be read
 * back directly after a step. Step sizes and durations are chosen so that the expected values can
 * be worked out by hand.
 */
#include "platform/core/tween.h"

#include <gtest/gtest.h>

#include "platform/core/core_test_support.h"
#include "platform/core/rect_transform.h"

namespace kingdoms {
namespace {

using testing::PlayerTest;

class FadingImage : public Component, public AlphaTarget {
 public:
  float alpha() const override { return alpha_; }
  void set_alpha(float a) override { alpha_ = a; }

 private:
  float alpha_ = 0;
};

class TweenTest : public PlayerTest {
 protected:
  FadingImage* image = GameObject::Create("Image")->AddComponent<FadingImage>();
};

TEST_F(TweenTest, LinearFadeStepsThenCompletesOnce) {
  // Created outside a frame, so the first step is the first frame.
  int completions = 0;
  Tweens::Fade(*image, 1.0f, 1.0)->SetEase(Ease::Linear).OnComplete([&] { ++completions; });
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    player.Step(0.25);
    seen.push_back(image->alpha());
  }
  // Quarter steps are exact in binary, so the floats compare equal; the two extra frames show that
  // nothing is written or called after the end.
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(player.tweens().ActiveCount(), 0u);
}

// Starts a fade in its first Update.
class FadeStarter : public Component {
 public:
  explicit FadeStarter(FadingImage* image) : image_(image) {}
  TweenHandle tween;

 protected:
  void Update() override {
    if (!tween) tween = Tweens::Fade(*image_, 1.0f, 1.0);
    // Easing is set in the same Update that creates the tween, before its first step can use it.
    if (tween) tween->SetEase(Ease::Linear);
  }

 private:
  FadingImage* image_;
};

TEST_F(TweenTest, TweenCreatedDuringAFrameStartsInTheNext) {
  image->gameObject()->AddComponent<FadeStarter>(image);
  player.Step(0.25);
  EXPECT_EQ(image->alpha(), 0.0f);
  player.Step(0.25);
  // One step's worth, not two: the frame that created the tween adds nothing to its elapsed time.
  EXPECT_EQ(image->alpha(), 0.25f);
}

TEST_F(TweenTest, PausedTweenCapturesItsStartWhenPlayed) {
  image->set_alpha(1);
  TweenHandle fadeOut = Tweens::Fade(*image, 0.0f, 0.5);
  fadeOut->SetEase(Ease::Linear).Pause();
  player.StepFrames(3, 0.25);
  EXPECT_EQ(image->alpha(), 1.0f);
  // Changed while paused, so the fade must start from 0.5 rather than 1; halfway through, that
  // gives 0.5 + (0 - 0.5) * 0.5 = 0.25.
  image->set_alpha(0.5f);
  fadeOut->Play();
  player.Step(0.25);
  EXPECT_FLOAT_EQ(image->alpha(), 0.25f);
  player.Step(0.25);
  EXPECT_EQ(image->alpha(), 0.0f);
  EXPECT_FALSE(fadeOut->IsActive());
}

TEST_F(TweenTest, KillStopsOrCompletes) {
  bool completed = false;
  TweenHandle t = Tweens::Fade(*image, 1.0f, 1.0);
  t->OnComplete([&] { completed = true; });
  player.StepFrames(2, 0.25);
  t->Kill();
  const float stoppedAt = image->alpha();
  player.StepFrames(5, 0.25);
  EXPECT_EQ(image->alpha(), stoppedAt);
  EXPECT_FALSE(completed);

  TweenHandle u = Tweens::Fade(*image, 0.0f, 1.0);
  u->OnComplete([&] { completed = true; });
  // No frame has run since this tween was made, so the kill itself has to capture the start and
  // apply the end.
  u->Kill(true);
  EXPECT_EQ(image->alpha(), 0.0f);
  EXPECT_TRUE(completed);
}

TEST_F(TweenTest, DestroyedTargetEndsTheTweenSilently) {
  bool completed = false;
  Tweens::Fade(*image, 1.0f, 1.0)->OnComplete([&] { completed = true; });
  // The setter holds a plain reference to the image, so the tween must notice the lost target
  // before calling it.
  DestroyImmediate(image->gameObject());
  player.StepFrames(6, 0.25);
  EXPECT_FALSE(completed);
  EXPECT_EQ(player.tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, AnchoredMoveWithDefaultEasingEndsExactly) {
  auto* rt = static_cast<RectTransform*>(GameObject::CreateUI("Content")->transform());
  rt->set_anchoredPosition({0, 0});
  Tweens::MoveAnchored(*rt, {0, 800}, 0.8);
  player.StepFrames(2, 0.2);
  // At t = 0.5, OutQuad gives 0.5 * 1.5 = 0.75, and 0.75 * 800 = 600.
  EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 600) << "OutQuad is three quarters of the way at half time";
  player.StepFrames(2, 0.2);
  EXPECT_EQ(rt->anchoredPosition(), Vector2(0, 800));
}

}  // namespace
}  // namespace kingdoms
