#include "net/error_trace.h"

#include "diagnostics/stack_trace.h"
#include "platform/device/platform_log.h"

namespace kingdoms {

// Not inlined: the frame it returns into is the caller's, where the written stack starts.
[[gnu::noinline]] void LogErrorWithStackTrace(std::string text) {
  AppendStackTrace(text, __builtin_return_address(0));
  PlatformLog::Write(LogType::Error, text);
}

}  // namespace kingdoms
