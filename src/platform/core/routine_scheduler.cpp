/*
 * Owns the frames of started routines and drives them from start to teardown. Start makes an entry
 * and runs the first step; ResumeDue later asks the innermost routine of each chain whether its
 * wait is over and runs the next step. Normal ends, stops and lost owners all go through Finish,
 * which marks an entry but leaves it in the list until a later sweep, so loops by index stay
 * valid.
 */
#include "platform/core/routine_scheduler.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {
// Absorbs rounding in summed frame times: ten steps of 0.1 add up to slightly less than 1.0, yet
// must satisfy a one-second wait.
constexpr double kTimeSlack = 1e-9;
}

// Timed waits also need a later frame, so a wait of zero seconds still skips to the next one. A
// condition has no such check, and an empty one counts as over.
bool RoutineWait::IsOver() const {
  const int64_t now = RoutineFrameCount();
  switch (kind) {
    case Kind::Frame:
      return now > frame;
    case Kind::GameTime:
      return now > frame && RoutineGameTime() + kTimeSlack >= until;
    case Kind::RealTime:
      return now > frame && RoutineRealTime() + kTimeSlack >= until;
    case Kind::Condition:
      return !keepWaiting || !keepWaiting();
  }
  return true;
}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

RoutineHandle RoutineScheduler::Start(Component& owner, RoutinePromiseBase* routine) {
  if (routine == nullptr) return {};
  if (owner.gameObject() == nullptr || !owner.gameObject()->activeInHierarchy()) {
    PlatformLog::Write(LogType::Error, "A routine cannot start on an inactive object: " +
                                           (owner.gameObject() ? owner.gameObject()->name() : std::string("?")));
    // No entry owns the frame yet, so it must be destroyed here or it would leak.
    routine->self.destroy();
    return {};
  }
  auto entry = std::make_unique<Entry>();
  entry->owner = Handle<Component>(&owner);
  entry->top = routine;
  entry->status = std::make_shared<RoutineHandle::Status>(RoutineHandle::Status{nextId_++, true});
  Entry& e = *entry;
  entries_.push_back(std::move(entry));
  RoutineHandle handle(e.status);
  RunStep(e);
  return handle;
}

void RoutineScheduler::RunStep(Entry& entry) {
  entry.resuming = true;
  // Resuming the leaf is enough: when it ends, its final suspension transfers control to the
  // waiting parent within this same call.
  entry.top->Leaf()->self.resume();
  entry.resuming = false;
  if (entry.top->error) ReportRoutineFailure(std::exchange(entry.top->error, nullptr));
  if (entry.top->Done() || entry.stopRequested) Finish(entry);
}

void RoutineScheduler::RequestStop(Entry& entry) {
  if (entry.finished) return;
  // A routine that stops itself (or its owner) is torn down once it has suspended.
  if (entry.resuming) {
    // Destroying a coroutine frame while it is executing is undefined behaviour, so RunStep
    // finishes the entry after the resume returns.
    entry.stopRequested = true;
  } else {
    Finish(entry);
  }
}

void RoutineScheduler::Finish(Entry& entry) {
  if (entry.finished) return;
  entry.finished = true;
  entry.status->running = false;
  RoutinePromiseBase* top = std::exchange(entry.top, nullptr);
  // Nested frames go too, because each waiting frame holds the routine it awaits inside its
  // awaiter.
  top->self.destroy();
}

// Ids start at 1, so an empty handle, whose id is 0, matches no entry.
void RoutineScheduler::Stop(const RoutineHandle& handle) {
  for (auto& e : entries_) {
    if (e->status->id == handle.id()) RequestStop(*e);
  }
}

void RoutineScheduler::StopAllOf(const Component& owner) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = *entries_[i];
    if (!e.finished && e.owner.Get() == &owner) RequestStop(e);
  }
}

void RoutineScheduler::StopAll() {
  for (size_t i = 0; i < entries_.size(); ++i) RequestStop(*entries_[i]);
  entries_.clear();
}

void RoutineScheduler::ResumeDue() {
  // Routines started during this pass are appended past this count and get their first check in
  // the next pass.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry& e = *entries_[i];
    if (e.finished) continue;
    Component* owner = e.owner.Get();
    if (owner == nullptr || !owner->gameObject()->activeInHierarchy()) {
      Finish(e);
      continue;
    }
    bool due = false;
    // A wait condition is caller code and may throw; the failure ends only this routine and the
    // pass goes on.
    try {
      due = e.top->Leaf()->wait.IsOver();
    } catch (...) {
      ReportRoutineFailure(std::current_exception());
      Finish(e);
      continue;
    }
    if (due) RunStep(e);
  }
  std::erase_if(entries_, [](const auto& e) { return e->finished; });
}

size_t RoutineScheduler::RunningCount() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->finished; }));
}

}  // namespace kingdoms
