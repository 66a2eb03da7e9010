// Runs the started routines of one player: each belongs to a component, is resumed once per
// frame when what it waits for is over, and ends with its owner.
//
// Thread-safety: main thread only.
// Private to its folder: only files of platform/core include this header.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace kingdoms {

class Component;

class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Takes ownership of `routine` and runs it to its first suspension.
  RoutineHandle Start(Component& owner, RoutinePromiseBase* routine);
  void Stop(const RoutineHandle& handle);
  void StopAllOf(const Component& owner);
  void StopAll();

  // The frame's routine pass: resumes every routine whose wait is over.
  void ResumeDue();
  size_t RunningCount() const;

 private:
  struct Entry {
    Handle<Component> owner;
    RoutinePromiseBase* top = nullptr;
    std::shared_ptr<RoutineHandle::Status> status;
    bool resuming = false;
    bool stopRequested = false;
    bool finished = false;
  };
  void RunStep(Entry& entry);
  void RequestStop(Entry& entry);
  void Finish(Entry& entry);

  std::vector<std::unique_ptr<Entry>> entries_;
  int nextId_ = 1;
};

}  // namespace kingdoms
