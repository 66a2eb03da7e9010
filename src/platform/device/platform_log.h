// The platform log: the process-wide log sink of the engine layer.
//
// Every line is written to stderr (with its level) and to the system log stand-in, and is then
// handed to the subscribers. Subscribers are called synchronously, and only for lines logged on
// the main thread: a line logged on another thread reaches stderr and the system log but no
// subscriber (threads that need the subscribers hand their text to the main thread themselves).
//
// The log has an on/off switch; while it is off nothing is written and nobody is called.
//
// Thread-safety: Write and SetEnabled may be called from any thread. Subscribe and Unsubscribe
// belong to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace kingdoms {

// The five log types with their numeric values, shared with script code.
enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

class PlatformLog {
 public:
  // condition, stack trace (may be empty), type.
  using Handler = std::function<void(const std::string&, const std::string&, LogType)>;

  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

  static void SetEnabled(bool enabled);
  static bool IsEnabled();

  // Returns an id for Unsubscribe. Handlers may unsubscribe themselves while being called.
  static int Subscribe(Handler handler);
  static void Unsubscribe(int id);

  // The thread that counts as the main thread: the first thread that touches the log, unless a
  // host or a test says otherwise.
  static void SetMainThread(std::thread::id id);
  static bool IsMainThread();

  // When false, lines are not copied to stderr (tests that log a lot keep their output short).
  static void SetEchoToStderr(bool echo);
};

}  // namespace kingdoms
