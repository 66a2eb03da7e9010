// The stand-in for the app's own Android code: the current activity, which the native side calls
// by method name.
//
// Call(method, args) looks the method up in one name-to-handler table and answers with a value
// (see android_value.h). On a desktop the methods mean:
//   "AndroidLogact" (text)      void; writes the text to the system log under the tag "app"
//   "AndroidToast" (text)       void; writes the text to the system log under the tag "toast" and
//                               remembers it as the last toast
//   "getTotalMemory"            int64: the device's memory in bytes
//   "getAvailMemory"            float: the device's available memory in bytes
//   "getCurrentProcessMemory"   float: this process's resident memory in KiB
//   "getMaxCpuFreq"             int32: cpu0's highest frequency in kHz; 0 when not known
//   "GetMacAddress"             string: the hardware address ("aa:bb:...") of the first network
//                               interface by name that is not a loopback interface and has a
//                               non-zero address; "" when there is none
//   "SetupApk" (path)           void; records a request to install the package file and hands it
//                               to the host (HostRequest::Kind::InstallPackage)
//   "restart"                   void; records a restart request and hands it to the host, which
//                               may run the boot again in the same process
//   "CopyCompleteDir" (source, target)  void; copies the files of the source folder into the
//                               target folder, which must lie inside the persistent data folder
//                               (a warning, and nothing copied, otherwise)
//   "GetCopiedFileCount"        int32: the files the last "CopyCompleteDir" copied
//   "LoadFileToBytes" (path)    bytes of the file; empty, with a warning, when it cannot be read
//   "TestChannelInit"           void; the test channel is ready: "InitCallback" follows
//   "DownloadGame" (address, file name)  void; downloads the address into the file name under
//                               the persistent data folder (game_download.h); either may be none.
//                               An absent address or a name that is not a plain file name gives
//                               "DownloadGameCallback" "-1"
//   "InstallApk"                void; installs the last downloaded package (an InstallPackage
//                               request to the host) and answers "InstallApkCallback" "0", or "1"
//                               when no download has succeeded
//   "CheckCameraPermission"     void; a desktop has no camera permission to ask for: a system
//                               log line
//   "SDKInit", "SDKLogin", "SDKLogout", "SDKExit", "SDKLoginGame" (uid, sid),
//   "SDKUpdateRoleData" (scene, server id, server name, role id, role name, role level, role
//                               creation time)   void; forwarded to the channel plugin
//                               (platform/channel/channel_plugin.h)
//   "SDKGetpid", "SDKGetgameid", "SDKGetChannelKey", "SDKGetDeepChannel"   string: the channel's
//                               values
// Messages back ("InitCallback", "DownloadGame...", "InstallApkCallback") go to the scene object
// "AndroidSDKListener" on the main thread in a later frame (android_messages.h).
// An unknown method, or arguments of the wrong number or type, give a warning through the
// platform log and the empty value.
//
// There is one activity per process. Whether it is available is a process-wide switch (on by
// default) that tests turn off to play a device without one; Current() is then null.
//
// The /sys files are read below a root folder ("/sys" by default) that tests point at a fixture.
//
// Thread-safety: main thread only, except SetAvailable and Current, which may be called from any
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/android/android_value.h"
#include "platform/base/status.h"

namespace kingdoms {

class GameDownload;

class AndroidActivity {
 public:
  // The activity, or null when none is available.
  static AndroidActivity* Current();
  static void SetAvailable(bool available);

  AndroidValue Call(std::string_view method, const AndroidArgs& args = {});
  // The same without the warning: an unknown method or unfitting arguments give the error.
  Result<AndroidValue> TryCall(std::string_view method, const AndroidArgs& args = {});

  // What the app's Android code asks of the host application.
  struct HostRequest {
    enum class Kind { InstallPackage, Restart };
    Kind kind = Kind::Restart;
    std::string path;  // InstallPackage: the package file
    bool operator==(const HostRequest&) const = default;
  };
  using HostHandler = std::function<void(const HostRequest&)>;
  void SetHostHandler(HostHandler handler) { hostHandler_ = std::move(handler); }
  const std::vector<HostRequest>& HostRequests() const { return hostRequests_; }

  // Forgets requests, the copy count and the download (tests).
  void Reset();

  // The text of the last "AndroidToast"; empty before the first one.
  const std::string& LastToast() const { return lastToast_; }

  void SetSysRoot(std::string root) { sysRoot_ = std::move(root); }

 private:
  using Handler = AndroidValue (AndroidActivity::*)(const AndroidArgs&);
  struct Method {
    std::string_view name;
    // One letter per argument: 'i' int32, 'l' int64, 'f' float, 's' string, 'b' bytes, 'S' a
    // string or none. Call checks the arguments against it, so a handler may take them as they
    // are declared.
    std::string_view arguments;
    Handler handler;
  };
  static const Method kMethods[];

  AndroidValue Logact(const AndroidArgs& args);
  AndroidValue Toast(const AndroidArgs& args);
  AndroidValue GetTotalMemory(const AndroidArgs& args);
  AndroidValue GetAvailMemory(const AndroidArgs& args);
  AndroidValue GetCurrentProcessMemory(const AndroidArgs& args);
  AndroidValue GetMaxCpuFreq(const AndroidArgs& args);
  AndroidValue GetMacAddress(const AndroidArgs& args);
  AndroidValue SetupApk(const AndroidArgs& args);
  AndroidValue Restart(const AndroidArgs& args);
  AndroidValue CopyCompleteDir(const AndroidArgs& args);
  AndroidValue GetCopiedFileCount(const AndroidArgs& args);
  AndroidValue LoadFileToBytes(const AndroidArgs& args);
  AndroidValue TestChannelInit(const AndroidArgs& args);
  AndroidValue DownloadGame(const AndroidArgs& args);
  AndroidValue InstallApk(const AndroidArgs& args);
  AndroidValue CheckCameraPermission(const AndroidArgs& args);
  AndroidValue SdkInit(const AndroidArgs& args);
  AndroidValue SdkLogin(const AndroidArgs& args);
  AndroidValue SdkLogout(const AndroidArgs& args);
  AndroidValue SdkExit(const AndroidArgs& args);
  AndroidValue SdkLoginGame(const AndroidArgs& args);
  AndroidValue SdkUpdateRoleData(const AndroidArgs& args);
  AndroidValue SdkGetpid(const AndroidArgs& args);
  AndroidValue SdkGetgameid(const AndroidArgs& args);
  AndroidValue SdkGetChannelKey(const AndroidArgs& args);
  AndroidValue SdkGetDeepChannel(const AndroidArgs& args);

  void AskHost(HostRequest request);

  std::string lastToast_;
  HostHandler hostHandler_;
  std::vector<HostRequest> hostRequests_;
  std::int32_t copiedFiles_ = 0;
  std::shared_ptr<GameDownload> download_;
  std::string sysRoot_ = "/sys";
};

}  // namespace kingdoms
