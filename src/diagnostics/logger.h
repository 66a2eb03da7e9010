// Logger: the static logging facade that every part of the client calls.
//
// It composes a message and hands it to the platform log: at info level with a time prefix
// (Log, LogColor), or at error level without one (LogError, Assert, LogStackTrace). A message is
// the format unchanged when no arguments are given, otherwise the format with the arguments
// substituted by composite formatting (diagnostics/format.h). A format that does not match its
// arguments is the caller's error: nothing is written, and the call returns normally.
//
// The time prefix is ">" + the local date and time ("2024/3/7 9:05:03") + "--".
//
// Thread-safety: Log and LogColor compose in one shared builder that belongs to the main thread
// (PlatformLog's); called on another thread they compose in a builder of their own. LogError,
// Assert, LogStackTrace and UseMemory keep no state and may be called from any thread. Lines
// written on other threads reach stderr and the system log but not the platform log's
// subscribers (see platform/device/platform_log.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/format.h"
#include "platform/device/platform_log.h"

namespace kingdoms {

class Logger {
 public:
  // A colour with components from 0 to 1; values outside are clamped.
  struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
  };

  // Info level: ">" + date and time + "--" + the message.
  template <typename... Args>
  static void Log(std::string_view format, const Args&... args) {
    LogArgs(format, MakeArgs(args...));
  }

  // Info level, no prefix: the text of one value as the default form of the formatter gives it
  // (an absent value writes an empty line). A separate name, because Log("text") is the format
  // form with no arguments.
  static void LogObject(const FormatArg& message);

  // Info level: "<color=#RRGGBB>" + the Log line + "</color>". Each of red, green and blue is
  // clamped to 0..1, scaled by 255 and rounded to the nearest integer (halves away from zero),
  // then written as two upper-case hex digits; alpha is not written.
  template <typename... Args>
  static void LogColor(const Color& color, std::string_view format, const Args&... args) {
    LogColorArgs(color, format, MakeArgs(args...));
  }

  // Error level, no prefix.
  template <typename... Args>
  static void LogError(std::string_view format, const Args&... args) {
    LogErrorArgs(format, MakeArgs(args...));
  }

  // When `condition` is false: LogError of "Assert failed! Message:\n" + format with the same
  // arguments. Never stops the program.
  template <typename... Args>
  static void Assert(bool condition, std::string_view format, const Args&... args) {
    if (!condition) AssertFailedArgs(format, MakeArgs(args...));
  }

  // Error level: text + "\r\n" + one line "{file} {function}\r\n" per frame of the calling
  // thread's stack, innermost first, starting with the caller (diagnostics/stack_trace.h).
  static void LogStackTrace(std::string_view text);

  // The used heap of the process in bytes / 1048576, truncated, + " mb" ("12 mb").
  static std::string UseMemory();

  // For any thread: compose the message (formatting it when arguments are given) and hand it to
  // the running log file writer as a Log or an Error record; without a writer it is dropped.
  // Nothing reaches the platform log.
  template <typename... Args>
  static void LogToMainThread(std::string_view format, const Args&... args) {
    PostArgs(LogType::Log, format, MakeArgs(args...));
  }
  template <typename... Args>
  static void LogErrorToMainThread(std::string_view format, const Args&... args) {
    PostArgs(LogType::Error, format, MakeArgs(args...));
  }

  // Error reports: texts collected with AddError are joined and posted to
  // URLSetting::REPORT_ERROR_URL, one report in flight at a time. CheckReportError drains on every
  // fifth call while no report is in flight; DealWithReportError joins the waiting texts (each
  // followed by " | \n"), closes the gate and sends them; the gate opens again when the upload
  // has ended, successfully or not (a failed report is not retried). With no report address the
  // text is not sent and the gate stays open. Main thread only; completion is noticed by the
  // frame loop.
  static void AddError(std::string_view text);
  static void CheckReportError();
  static void DealWithReportError();
  static void SendToHttpSvr(const std::string& text);
  static bool CanTakeError();
  static int ReportCounter();
  static size_t WaitingErrorCount();

  // Report context; the native side does not read these.
  static inline std::string platChannel = "outnet";
  static inline std::string sceneName = "Launch";
  static inline std::string clientVerstion;
  static inline std::string loginUid;
  static inline std::string localIP;
  static inline std::string platName;
  static inline std::string DEBUG_BUILD_VER = "kingdoms-dev";

  // The facade's stopwatch is never started: Watch has no effect and UseTime is 0 (milliseconds).
  static void Watch();
  static std::int64_t UseTime();

  // The forms above with the arguments as a list (for callers that build it at run time).
  static void LogArgs(std::string_view format, std::span<const FormatArg> args);
  static void LogColorArgs(const Color& color, std::string_view format, std::span<const FormatArg> args);
  static void LogErrorArgs(std::string_view format, std::span<const FormatArg> args);
  static void AssertFailedArgs(std::string_view format, std::span<const FormatArg> args);

 private:
  template <typename... Args>
  static std::array<FormatArg, sizeof...(Args)> MakeArgs(const Args&... args) {
    return {FormatArg(args)...};
  }

  static void PostArgs(LogType level, std::string_view format, std::span<const FormatArg> args);
};

}  // namespace kingdoms
