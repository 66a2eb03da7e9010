/*
 * Turns a caught exception into one log line, naming the hook and the object for hooks and only
 * the error for routines.
 */
#include "platform/core/hook_guard.h"

#include "platform/core/game_object.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

// Rethrows to learn the type: only a std::exception offers what(), so anything else gets a fixed
// text.
std::string Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void ReportHookFailure(const Component& component, const char* hook, const std::exception_ptr& error) {
  // A component not attached to an object is reported under "?".
  const std::string owner = component.gameObject() ? component.gameObject()->name() : std::string("?");
  PlatformLog::Write(LogType::Exception, std::string(hook) + " of a component on '" + owner + "' failed: " + Describe(error));
}

void ReportRoutineFailure(std::exception_ptr error) {
  PlatformLog::Write(LogType::Exception, "A routine failed: " + Describe(error));
}

}  // namespace kingdoms
