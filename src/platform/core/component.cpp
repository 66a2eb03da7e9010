/*
 * Turns changes of activity into lifecycle hooks and frame-pass membership. RefreshActivity
 * compares the state wanted now with what created_ and enabledNotified_ say was already announced,
 * and calls hooks only for the difference, so repeating it without a change runs no hook.
 * RefreshStepping follows it and tells the world when the component starts or stops stepping.
 * Routines run in the player's scheduler with the component as owner.
 */
#include "platform/core/component.h"

#include "platform/core/game_object.h"
#include "platform/core/hook_guard.h"
#include "platform/core/player.h"

namespace kingdoms {

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  RefreshActivity();
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroying_ && gameObject_ != nullptr && gameObject_->activeInHierarchy();
}

void Component::RefreshActivity() {
  if (gameObject_ == nullptr) return;
  const bool objectActive = gameObject_->activeInHierarchy() && !destroying_;
  if (objectActive && !created_) {
    // Set before the hook, so that a hook that leads back here, as through SetEnabled, is not run
    // twice.
    created_ = true;
    GuardHook(*this, "OnCreated", [this] { OnCreated(); });
  }
  // enabled_ is read after OnCreated has run, so a component that disables itself there gets no
  // OnEnable.
  const bool shouldBeEnabled = objectActive && enabled_ && !destroying_;
  if (shouldBeEnabled && !enabledNotified_) {
    enabledNotified_ = true;
    GuardHook(*this, "OnEnable", [this] { OnEnable(); });
  } else if (!shouldBeEnabled && enabledNotified_) {
    enabledNotified_ = false;
    GuardHook(*this, "OnDisable", [this] { OnDisable(); });
  }
  RefreshStepping();
  // A deactivated object's routines end, as do a destroyed component's.
  if (!objectActive) StopAllRoutines();
}

void Component::RefreshStepping() {
  // A frameSlot_ of -1, the initial value, keeps the component out of stepping.
  const bool stepping = started_ && enabledNotified_ && frameSlot_ >= 0;
  if (stepping == stepping_) return;
  stepping_ = stepping;
  if (Player* player = Player::CurrentOrNull()) player->world().NoteSteppingChanged(*this);
}

void Component::DropStep(FrameStep step) {
  // Clears one bit: 15 without kFrameStep (2) leaves 13.
  steps_ = static_cast<std::uint8_t>(steps_ & ~step);
  if (Player* player = Player::CurrentOrNull()) player->world().NotePassesChanged();
}

Component* Component::CopyTo(GameObject&, TreeCopy&) const { return nullptr; }

void Component::FixedUpdate() { DropStep(kFixedStep); }
void Component::Update() { DropStep(kFrameStep); }
void Component::LateUpdate() { DropStep(kLateStep); }
void Component::OnGUI(Gui&) { DropStep(kGuiStep); }

RoutineHandle Component::StartRoutineInternal(RoutinePromiseBase* routine) {
  return Player::Current().routines().Start(*this, routine);
}

void Component::StopRoutine(const RoutineHandle& handle) { Player::Current().routines().Stop(handle); }

void Component::StopAllRoutines() {
  if (Player* player = Player::CurrentOrNull()) player->routines().StopAllOf(*this);
}

namespace {
// Taken by value, `action` lives in the coroutine's frame and survives the wait.
Routine CallAfter(std::function<void()> action, double seconds) {
  co_await WaitForSeconds{seconds};
  action();
}
}  // namespace

RoutineHandle Component::Invoke(std::function<void()> action, double seconds) {
  return StartRoutine(CallAfter(std::move(action), seconds));
}

}  // namespace kingdoms
