// Tweens: a value moved from where it is to a target over a duration of game time.
//
// A tween captures its start value on its first step, then sets eased values every frame (after
// the per-frame steps) and the end value exactly on its last step, then calls its completion
// action. A tween created during a frame takes its first step in the next frame. A tween whose
// target object is destroyed ends silently. The default easing is OutQuad.
//
// Fades work on anything with an alpha (AlphaTarget); moves work on a rectangle transform's
// anchored position.
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/math_types.h"
#include "platform/core/object.h"

namespace kingdoms {

class RectTransform;

// Something whose opacity can be read and set (UI graphics, groups of graphics).
class AlphaTarget {
 public:
  virtual ~AlphaTarget() = default;
  virtual float alpha() const = 0;
  virtual void set_alpha(float alpha) = 0;
};

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };
float ApplyEase(Ease ease, float t);

class Tween {
 public:
  Tween(Handle<Object> target, double duration, std::function<void()> captureStart,
        std::function<void(float)> apply);

  Tween& SetEase(Ease ease);
  Tween& OnComplete(std::function<void()> action);
  Tween& Pause();
  Tween& Play();
  // Ends the tween; with `complete` it jumps to the end value and runs the completion action.
  void Kill(bool complete = false);

  bool IsPlaying() const { return playing_ && !ended_; }
  bool IsActive() const { return !ended_; }
  double Elapsed() const { return elapsed_; }
  double Duration() const { return duration_; }

  // One frame of `deltaTime` seconds; false once the tween has ended.
  bool Step(double deltaTime, int64_t frame);

 private:
  void Finish();

  Handle<Object> target_;
  double duration_;
  std::function<void()> captureStart_;
  std::function<void(float)> apply_;
  std::function<void()> onComplete_;
  Ease ease_ = Ease::OutQuad;
  double elapsed_ = 0;
  int64_t createdFrame_;
  bool playing_ = true;
  bool started_ = false;
  bool ended_ = false;
};

using TweenHandle = std::shared_ptr<Tween>;

// The player's list of running tweens.
class TweenRunner {
 public:
  void Add(TweenHandle tween) { tweens_.push_back(std::move(tween)); }
  void Step(double deltaTime, int64_t frame);
  void KillAll();
  size_t ActiveCount() const { return tweens_.size(); }

 private:
  std::vector<TweenHandle> tweens_;
};

namespace Tweens {

TweenHandle To(Object& owner, std::function<float()> get, std::function<void(float)> set, float end, double duration);
TweenHandle To(Object& owner, std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end,
               double duration);

// Fades `target` (an object that has an alpha) to `endAlpha`.
template <class T>
  requires std::derived_from<T, Object> && std::derived_from<T, AlphaTarget>
TweenHandle Fade(T& target, float endAlpha, double duration) {
  return To(
      target, [&target] { return target.alpha(); }, [&target](float a) { target.set_alpha(a); }, endAlpha, duration);
}

TweenHandle MoveAnchored(RectTransform& target, Vector2 end, double duration);

}  // namespace Tweens
}  // namespace kingdoms
