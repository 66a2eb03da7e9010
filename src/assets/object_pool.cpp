#include "assets/object_pool.h"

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

}  // namespace kingdoms
