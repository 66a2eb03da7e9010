// Named calls from the native side into the app's Android code (the current activity).
//
// "Void" calls (AndroidLogcat, AndroidToast, AndroidCopyDir, AppRestart) are skipped when no activity is available. Value
// calls answer 0 or "" in that case, with an error line through the platform log, and likewise
// when the activity answers with a value of another type.
//
// Units, as the device reports them: GetTotalMemory and GetAvailMemory in bytes,
// GetCurrentProcessMemory in kilobytes, GetMaxCpuFreq in kHz; GetMacAddress as "aa:bb:cc:dd:ee:ff".
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kingdoms {

class AndroidSDKHelper {
 public:
  static void AndroidLogcat(const std::string& text);
  static void AndroidToast(const std::string& text);
  static void AndroidCopyDir(const std::string& source, const std::string& target);
  static int AndroidCopiedCount();
  static std::vector<std::uint8_t> LoadFileToBytes(const std::string& path);
  static void AppRestart();
  // Asks the system installer to install the package file at `path`.
  static void SetupApk(const std::string& path);

  static std::int64_t GetTotalMemory();
  static float GetAvailMemory();
  static float GetCurrentProcessMemory();
  static int GetMaxCpuFreq();
  static std::string GetMacAddress();
};

}  // namespace kingdoms
