// Runs a lifecycle hook or frame step so that an exception it throws is logged with the
// component's object name and the hook's name and goes no further.
#pragma once

#include <exception>
#include <string>

#include "platform/core/component.h"

namespace kingdoms {

void ReportHookFailure(const Component& component, const char* hook, const std::exception_ptr& error);

template <class F>
void GuardHook(const Component& component, const char* hook, F&& call) {
  try {
    call();
  } catch (...) {
    ReportHookFailure(component, hook, std::current_exception());
  }
}

}  // namespace kingdoms
