/*
 * Moves a value from its current reading to a target over time. Make builds a tween from a getter
 * and a setter and adds it to the current player's runner, whose Step advances it and drops it
 * once it has ended. The start value is read late, on the first unpaused step or on a completing
 * kill, and is kept in storage that the capture and apply callbacks share.
 */
#include "platform/core/tween.h"

#include <algorithm>

#include "platform/core/player.h"
#include "platform/core/rect_transform.h"

namespace kingdoms {

float ApplyEase(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2 - t);
    case Ease::InOutQuad:
      // The two halves meet at 0.5; at t = 0.75 the second gives -1 + 2.5 * 0.75 = 0.875.
      return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
  }
  return t;
}

Tween::Tween(Handle<Object> target, double duration, std::function<void()> captureStart,
             std::function<void(float)> apply)
    : target_(std::move(target)),
      duration_(std::max(0.0, duration)),
      captureStart_(std::move(captureStart)),
      apply_(std::move(apply)),
      createdFrame_(RoutineFrameCount()) {}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> action) {
  onComplete_ = std::move(action);
  return *this;
}

Tween& Tween::Pause() {
  playing_ = false;
  return *this;
}

Tween& Tween::Play() {
  playing_ = true;
  return *this;
}

void Tween::Kill(bool complete) {
  if (ended_) return;
  if (complete && target_) {
    // A tween killed before its first step has no start value yet, so it is read before the end
    // value is applied.
    if (!started_) captureStart_();
    apply_(1.0f);
    Finish();
    return;
  }
  ended_ = true;
}

void Tween::Finish() {
  ended_ = true;
  if (onComplete_) {
    // The action runs from a local with ended_ already set, so a Kill from inside it returns at
    // once.
    auto action = std::move(onComplete_);
    action();
  }
}

bool Tween::Step(double deltaTime, int64_t frame) {
  if (ended_) return false;
  if (!target_) {
    ended_ = true;
    return false;
  }
  // A paused tween stays listed but gains no elapsed time.
  if (!playing_ || frame <= createdFrame_) return true;
  if (!started_) {
    started_ = true;
    captureStart_();
  }
  elapsed_ += deltaTime;
  // A zero duration skips the division and reaches the end value in the first step.
  const double t = duration_ <= 0 ? 1.0 : std::min(1.0, elapsed_ / duration_);
  apply_(t >= 1.0 ? 1.0f : ApplyEase(ease_, static_cast<float>(t)));
  if (t >= 1.0) Finish();
  return !ended_;
}

void TweenRunner::Step(double deltaTime, int64_t frame) {
  // Completion actions may add tweens; those join after this pass.
  std::vector<TweenHandle> current = tweens_;
  // The copied handles keep a tween alive even if a callback calls KillAll during the pass.
  for (const auto& tween : current) tween->Step(deltaTime, frame);
  std::erase_if(tweens_, [](const TweenHandle& t) { return !t->IsActive(); });
}

void TweenRunner::KillAll() {
  for (const auto& t : tweens_) t->Kill();
  tweens_.clear();
}

namespace Tweens {
namespace {

template <class V>
TweenHandle Make(Object& owner, std::function<V()> get, std::function<void(V)> set, V end, double duration) {
  auto start = std::make_shared<V>();
  auto tween = std::make_shared<Tween>(
      Handle<Object>(&owner), duration, [start, get] { *start = get(); },
      [start, set, end](float t) { set(*start + (end - *start) * t); });
  Player::Current().tweens().Add(tween);
  return tween;
}

}  // namespace

TweenHandle To(Object& owner, std::function<float()> get, std::function<void(float)> set, float end, double duration) {
  return Make<float>(owner, std::move(get), std::move(set), end, duration);
}

TweenHandle To(Object& owner, std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end,
               double duration) {
  return Make<Vector2>(owner, std::move(get), std::move(set), end, duration);
}

TweenHandle MoveAnchored(RectTransform& target, Vector2 end, double duration) {
  return To(
      target, [&target] { return target.anchoredPosition(); },
      [&target](Vector2 p) { target.set_anchoredPosition(p); }, end, duration);
}

}  // namespace Tweens
}  // namespace kingdoms
