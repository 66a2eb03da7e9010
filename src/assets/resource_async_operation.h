// ResourceAsyncOperation: what a caller of the asset layer polls or waits on.
//
// A routine can `co_await` any operation: it keeps waiting while IsDone() is false and resumes
// in the first frame in which it is true. Operations are pooled (object_pool.h): Dispose() hands
// one back to its pool, after which holders of the earlier generation see it as disposed.
#pragma once

#include "assets/object_pool.h"

namespace kingdoms {

class ResourceAsyncOperation : public PooledObject {
 public:
  virtual ~ResourceAsyncOperation() = default;

  virtual void Update() = 0;
  virtual bool IsDone() const = 0;
  // From 0 to 1.
  virtual float Progress() const = 0;
  virtual void Dispose() {}

  bool isDone() const { return IsDone(); }
  float progress() const { return Progress(); }
  bool KeepWaiting() const { return !IsDone(); }
};

}  // namespace kingdoms
