// ResourceAsyncOperation: what a caller of the asset layer polls or waits on.
//
// A routine can `co_await` any operation: it keeps waiting while IsDone() is false and resumes
// in the first frame in which it is true. Operations are pooled (object_pool.h): Dispose() hands
// one back to its pool, after which holders of the earlier generation see it as disposed; an
// operation that the manager still advances refuses Dispose() with an error line.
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

  // Set by the asset bundle manager while it advances the operation; Dispose() is refused
  // meanwhile, so that the manager never advances an object that went back to its pool.
  void SetAdvancedByManager(bool advanced) { advancedByManager_ = advanced; }

 protected:
  // For Dispose(): true when the object may go back to its pool; false, with one error line
  // naming `className`, when it is already there or the manager still advances it.
  bool AcceptDispose(const char* className) const;

 private:
  bool advancedByManager_ = false;
};

}  // namespace kingdoms
