// Application-wide services of the device: the quit request, opening an address in the system's
// browser or file viewer, and a few process-wide switches.
//
// Quit() only records the request; the frame loop reads IsQuitRequested() and ends the run.
//
// OpenURL(url) accepts only http, https and file addresses (scheme in any letter case, something
// after "://", no control characters); anything else is refused with an error line and false.
// An accepted address is handed to the opener program (default "xdg-open", looked up on PATH) as
// its only argument, directly, without a shell, so no character of the address is interpreted.
// The call returns once the opener has started, without waiting for it; it never leaves a zombie
// process behind (the opener runs as a grandchild that the system reaps). Returns false, with an
// error line, when the opener cannot be started.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <string>

namespace kingdoms {

class Application {
 public:
  static void Quit();
  static bool IsQuitRequested();
  static void ClearQuitRequest();

  static bool OpenURL(const std::string& url);
  // The program OpenURL starts; tests point it at a program that records its arguments.
  static void SetUrlOpener(std::string program);
  static std::string UrlOpener();

  // True when the program runs inside the development editor; false for every shipped program.
  static bool IsEditor();
  static void SetIsEditor(bool isEditor);

  // Whether the frame loop keeps running while the window is in the background (default false).
  static bool RunInBackground();
  static void SetRunInBackground(bool run);

  // Seconds of inactivity before the screen may dim, or one of the two special values.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSleepSetting = -2;
  static int SleepTimeout();  // default kSystemSleepSetting
  static void SetSleepTimeout(int timeout);
};

}  // namespace kingdoms
