/*
 * Decides whether a pooled object may be disposed, logging one error line for each refusal.
 */
#include "assets/object_pool.h"

#include "assets/resource_async_operation.h"
#include "diagnostics/logger.h"

namespace kingdoms {

bool PooledObject::AcceptDispose(const char* className) const {
  if (!inPool_) return true;
  LogRefusedDispose(className);
  return false;
}

void PooledObject::LogRefusedDispose(std::string_view className) {
  Logger::LogError("{0} was already disposed; the second Dispose is refused", className);
}

bool ResourceAsyncOperation::AcceptDispose(const char* className) const {
  // The pool check comes first, so an object already back in its pool gets the second-Dispose
  // message and only one line.
  if (!PooledObject::AcceptDispose(className)) return false;
  if (!advancedByManager_) return true;
  Logger::LogError("{0} is still in progress; Dispose is refused until it is done", className);
  return false;
}

}  // namespace kingdoms
