// A first-in first-out pool of reusable objects, one per class.
//
// Get() hands out the oldest free object or, when none is free, a new one whose sequence number
// is the class's counter incremented first (the first object of a class is number 1). Recycle()
// puts an object back at the end of the free queue. An object keeps its number when it is
// reused: the number names the object, not the load. Objects live until the process ends.
//
// T is constructed with its sequence number. Thread-safety: main thread only.
#pragma once

#include <deque>
#include <memory>

namespace kingdoms {

template <class T>
class ObjectPool {
 public:
  static T* Get() {
    if (!free_.empty()) {
      T* reused = free_.front();
      free_.pop_front();
      return reused;
    }
    owned_.push_back(std::make_unique<T>(++counter_));
    return owned_.back().get();
  }

  static void Recycle(T* object) {
    if (object != nullptr) free_.push_back(object);
  }

  static size_t FreeCount() { return free_.size(); }

 private:
  static inline std::deque<std::unique_ptr<T>> owned_;
  static inline std::deque<T*> free_;
  static inline int counter_ = 0;
};

}  // namespace kingdoms
