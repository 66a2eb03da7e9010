#include "diagnostics/logger.h"


#include <cmath>

#include "diagnostics/date_time_text.h"
#include "diagnostics/logger_helper.h"
#include "diagnostics/stack_trace.h"
#include "platform/device/device_memory.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

// The facade's static state, alive from first use to the end of the process. Main thread only.
struct LoggerState {
  std::string builder;  // shared by Log and LogColor
};

LoggerState& State() {
  static LoggerState state;
  return state;
}

// The shared builder on the main thread; elsewhere `local`, so other threads never race on it.
std::string& Builder(std::string& local) {
  if (!PlatformLog::IsMainThread()) return local;
  std::string& builder = State().builder;
  builder.clear();
  return builder;
}

// Appends the message: `format` unchanged without arguments, formatted with them.
bool AppendMessage(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  if (args.empty()) {
    out += format;
    return true;
  }
  return AppendComposite(out, format, args);
}

void AppendTimePrefix(std::string& out) {
  out += '>';
  AppendLocalDateTimeText(out);
  out += "--";
}

int ColorByte(float component) {
  if (!(component > 0)) return 0;  // also NaN
  if (component >= 1) return 255;
  return static_cast<int>(std::lround(component * 255.0f));
}

void AppendHexByte(std::string& out, int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[value >> 4];
  out += kDigits[value & 0xF];
}

}  // namespace

void Logger::LogArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string local;
  std::string& out = Builder(local);
  AppendTimePrefix(out);
  if (!AppendMessage(out, format, args)) return;
  PlatformLog::Write(LogType::Log, out);
}

void Logger::LogObject(const FormatArg& message) {
  const std::optional<std::string> text = FormatComposite("{0}", std::span(&message, 1));
  PlatformLog::Write(LogType::Log, text.value_or(""));
}

void Logger::LogColorArgs(const Color& color, std::string_view format, std::span<const FormatArg> args) {
  std::string local;
  std::string& out = Builder(local);
  out += "<color=#";
  AppendHexByte(out, ColorByte(color.r));
  AppendHexByte(out, ColorByte(color.g));
  AppendHexByte(out, ColorByte(color.b));
  out += '>';
  AppendTimePrefix(out);
  if (!AppendMessage(out, format, args)) return;
  out += "</color>";
  PlatformLog::Write(LogType::Log, out);
}

void Logger::LogErrorArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  if (!AppendMessage(out, format, args)) return;
  PlatformLog::Write(LogType::Error, out);
}

void Logger::AssertFailedArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string fullFormat = "Assert failed! Message:\n";
  fullFormat += format;
  LogErrorArgs(fullFormat, args);
}

// Not inlined: the frame it returns into is the caller's, where the written stack starts.
[[gnu::noinline]] void Logger::LogStackTrace(std::string_view text) {
  std::string out(text);
  out += "\r\n";
  AppendStackTrace(out, __builtin_return_address(0));
  PlatformLog::Write(LogType::Error, out);
}

std::string Logger::UseMemory() { return std::to_string(DeviceMemory::UsedHeapBytes() / 1048576) + " mb"; }

void Logger::PostArgs(LogType level, std::string_view format, std::span<const FormatArg> args) {
  std::string message;
  if (!AppendMessage(message, format, args)) return;
  LoggerHelper::PostToRunningWriter(static_cast<int>(level), std::move(message));
}

void Logger::Watch() {}

std::int64_t Logger::UseTime() { return 0; }

}  // namespace kingdoms
