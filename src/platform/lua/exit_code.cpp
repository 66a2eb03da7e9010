/*
 * Keeps the requested exit code in one process-wide atomic.
 */
#include "platform/lua/exit_code.h"

#include <atomic>

#include "platform/device/application.h"

namespace kingdoms {
namespace {
std::atomic<int> g_exitCode{0};
}

void ExitCode::Request(int code) {
  // Stored before the quit request, so the code is already in place when the loop stops.
  g_exitCode = code;
  Application::Quit();
}

int ExitCode::Get() { return g_exitCode; }

void ExitCode::Reset() { g_exitCode = 0; }

}  // namespace kingdoms
