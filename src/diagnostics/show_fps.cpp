/*
 * Counts frames until a window of real time has passed, then turns the count into a rate and
 * refreshes both memory texts. The GUI pass only prints the stored results, so its labels keep
 * their values between windows.
 */
#include "diagnostics/show_fps.h"

#include "diagnostics/format.h"
#include "platform/android/android_sdk_helper.h"
#include "platform/core/gui.h"
#include "platform/core/player.h"

namespace kingdoms {
namespace {

std::string FormatOne(std::string_view format, double value) {
  const FormatArg args[] = {FormatArg(value)};
  return FormatComposite(format, args).value_or(std::string());
}

}  // namespace

std::string ShowFPS::convertKBSize(double size) {
  // The unit is chosen before rounding: 1048575 is below 1048576 and prints as 1024.00MB.
  if (size < 1024) return FormatOne("{0}KB", size);
  if (size < 1048576) return FormatOne("{0:F2}MB", size / 1024);
  return FormatOne("{0:F2}GB", size / 1048576);
}

void ShowFPS::OnCreated() { _lastInterval = Time::realtimeSinceStartup(); }

void ShowFPS::Update() {
  ++_frames;
  const double now = Time::realtimeSinceStartup();
  // The comparison is strict, so a window of exactly UpdateInterval seconds goes on for another
  // frame.
  if (now <= _lastInterval + UpdateInterval) return;
  _fps = _frames / (now - _lastInterval);
  _frames = 0;
  _lastInterval = now;
  // The device reports its available memory in bytes and the process's use in kilobytes.
  totalMemory = convertKBSize(AndroidSDKHelper::GetAvailMemory() / 1024.0);
  useMemory = convertKBSize(AndroidSDKHelper::GetCurrentProcessMemory());
}

void ShowFPS::OnGUI(Gui& gui) {
  gui.Label({100, 100, 200, 50}, "FPS:" + FormatOne("{0:F2}", _fps));
  gui.Label({100, 150, 200, 50}, "可用内存:" + totalMemory);
  gui.Label({100, 200, 200, 50}, "占用内存:" + useMemory);
}

}  // namespace kingdoms
