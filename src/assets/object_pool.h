// A first-in first-out pool of reusable objects, one per class, and the generation that tells a
// stale hold of a pooled object from a live one.
//
// Get() hands out the oldest free object or, when none is free, a new one whose sequence number
// is the class's counter incremented first (the first object of a class is number 1). Recycle()
// puts an object back at the end of the free queue and changes its generation, so every holder
// that recorded the earlier generation (a script's handle) sees the object as disposed; an object
// that is already free is refused, so it can never be handed out twice at once. An object keeps
// its number when it is reused: the number names the object, not the load. Objects live until
// the process ends, so a stale hold never points at freed memory.
//
// T derives from PooledObject and is constructed with its sequence number. Thread-safety: main
// thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

namespace kingdoms {

class PooledObject {
 public:
  // Changes every time the object goes back to its pool.
  std::uint64_t PoolGeneration() const { return generation_; }
  bool InPool() const { return inPool_; }

 protected:
  // For Dispose(): true when the object is in use; false, with one error line naming
  // `className`, when it is already back in its pool (a second Dispose, which is refused).
  bool AcceptDispose(const char* className) const;

 public:
  // The error line of a refused second Dispose.
  static void LogRefusedDispose(std::string_view className);

 private:
  template <class T>
  friend class ObjectPool;

  std::uint64_t generation_ = 0;
  bool inPool_ = false;
};

template <class T>
class ObjectPool {
 public:
  static T* Get() {
    if (!free_.empty()) {
      T* reused = free_.front();
      free_.pop_front();
      reused->inPool_ = false;
      return reused;
    }
    owned_.push_back(std::make_unique<T>(++counter_));
    return owned_.back().get();
  }

  // False (and nothing changes) for nullptr or an object that is already free.
  static bool Recycle(T* object) {
    if (object == nullptr || object->inPool_) return false;
    object->inPool_ = true;
    ++object->generation_;
    free_.push_back(object);
    return true;
  }

  static size_t FreeCount() { return free_.size(); }

 private:
  static inline std::deque<std::unique_ptr<T>> owned_;
  static inline std::deque<T*> free_;
  static inline int counter_ = 0;
};

}  // namespace kingdoms
