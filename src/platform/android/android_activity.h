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

#include <string>
#include <string_view>

#include "platform/android/android_value.h"

namespace kingdoms {

class AndroidActivity {
 public:
  // The activity, or null when none is available.
  static AndroidActivity* Current();
  static void SetAvailable(bool available);

  AndroidValue Call(std::string_view method, const AndroidArgs& args = {});

  // The text of the last "AndroidToast"; empty before the first one.
  const std::string& LastToast() const { return lastToast_; }

  void SetSysRoot(std::string root) { sysRoot_ = std::move(root); }

 private:
  using Handler = AndroidValue (AndroidActivity::*)(const AndroidArgs&);
  struct Method {
    std::string_view name;
    // One letter per argument: 'i' int32, 'l' int64, 'f' float, 's' string, 'b' bytes. Call
    // checks the arguments against it, so a handler may take them as they are declared.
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

  std::string lastToast_;
  std::string sysRoot_ = "/sys";
};

}  // namespace kingdoms
