// The exit code that scripts ask for when they quit the application (Native.Application.Quit).
//
// Request(code) records the code and asks the frame loop to stop (Application::Quit); the host
// reads Get() when the loop has ended and returns it from main. 0 until a request is made.
//
// Thread-safety: any thread.
#pragma once

namespace kingdoms {

class ExitCode {
 public:
  static void Request(int code);
  static int Get();
  static void Reset();
};

}  // namespace kingdoms
