/*
 * Recycles pointer records through one process-wide pool: a lease takes a free record or makes
 * one, and its destructor resets the record and queues it again.
 */
#include "platform/ui/pointer_event_pool.h"

#include <deque>
#include <memory>

namespace kingdoms {
namespace {

// Records stay in owned whether lent or not; free holds plain pointers to those not lent out.
struct Pool {
  std::deque<std::unique_ptr<PointerEventData>> owned;
  std::deque<PointerEventData*> free;
};

// Never destroyed: scripts may hold records until their environment closes at process exit.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

PointerEventLease::PointerEventLease() {
  Pool& pool = ThePool();
  if (!pool.free.empty()) {
    record_ = pool.free.front();
    pool.free.pop_front();
  } else {
    pool.owned.push_back(std::make_unique<PointerEventData>());
    record_ = pool.owned.back().get();
    record_->poolMark.pooled = true;
  }
}

PointerEventLease::~PointerEventLease() {
  // A moved-from lease holds null and returns nothing.
  if (record_ == nullptr) return;
  *record_ = PointerEventData{};
  ++record_->poolMark.generation;
  ThePool().free.push_back(record_);
}

int PointerEventLease::FreeCount() { return static_cast<int>(ThePool().free.size()); }

}  // namespace kingdoms
