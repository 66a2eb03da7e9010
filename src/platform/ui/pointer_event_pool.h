// The pool of pointer event records, and the lease by which an event system holds one.
//
// Records are made on demand and never freed before the process ends, so a hold on a record that
// was given back points at a live (reset) record, never at freed memory. Giving a record back
// resets its fields and changes its generation: a script handle made for the earlier generation
// then raises "PointerEventData used after it was disposed" instead of reading the new
// holder's pointer. A lease takes the oldest free record (first in, first out) and gives it back
// when it goes away.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/ui/pointer_event.h"

namespace kingdoms {

class PointerEventLease {
 public:
  PointerEventLease();
  ~PointerEventLease();
  PointerEventLease(PointerEventLease&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
  PointerEventLease& operator=(PointerEventLease&&) = delete;
  PointerEventLease(const PointerEventLease&) = delete;
  PointerEventLease& operator=(const PointerEventLease&) = delete;

  PointerEventData& operator*() const { return *record_; }
  PointerEventData* operator->() const { return record_; }
  PointerEventData* get() const { return record_; }

  // Records that are free in the pool now (for tests).
  static int FreeCount();

 private:
  PointerEventData* record_;
};

}  // namespace kingdoms
