// AndroidSDKListener: the scene component that receives the messages of the app's Android code
// (sent to the scene object "AndroidSDKListener", platform/android/android_messages.h) and passes
// them to the ChannelManager. Each handler logs its line first:
//   InitCallback(msg)        "InitSDKComplete with msg : " + msg; OnInitSDKCompleted(msg)
//   DownloadGameCallback(msg)   "Download game with msg: " + msg; finished, with success exactly
//                            when msg is the decimal integer 0 (a text that is no integer is -1)
//   DownloadGameProgressValueChangeCallback(msg)   "Download game progress : " + msg; the progress
//                            (0 when msg is no decimal integer)
//   InstallApkCallback(msg)  "Install apk with msg: " + msg; like DownloadGameCallback
//   LoginCallback(msg)       "Login with msg : " + msg; OnLogin(msg)
//   LogoutCallback(msg)      "Logout with msg : " + msg; OnLoginOut(msg)
// A message of another name is logged as a warning and ignored.
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>

#include "diagnostics/mono_singleton.h"
#include "platform/android/android_messages.h"

namespace kingdoms {

class AndroidSDKListener : public MonoSingleton<AndroidSDKListener>, public AndroidMessageReceiver {
 public:
  void OnAndroidMessage(std::string_view method, const std::string& argument) override;

  void InitCallback(const std::string& msg);
  void DownloadGameCallback(const std::string& msg);
  void DownloadGameProgressValueChangeCallback(const std::string& msg);
  void InstallApkCallback(const std::string& msg);
  void LoginCallback(const std::string& msg);
  void LogoutCallback(const std::string& msg);

  // `text` as a whole decimal integer, or `otherwise`.
  static int ParseCode(const std::string& text, int otherwise);

 protected:
  bool TakesFrameSteps() const override { return false; }
};

}  // namespace kingdoms
