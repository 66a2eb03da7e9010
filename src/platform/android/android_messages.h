// Messages from the app's Android code back to the native side: a method name and one string,
// addressed to a scene object by name (the channel answers go to "AndroidSDKListener").
//
// SendAndroidMessage queues the message for the current player; it is delivered on the main
// thread at the start of a later frame, never during the call that sends it. Delivery finds the
// first active scene object with that name and hands the message to every component on it that
// is an AndroidMessageReceiver. A message that finds no object, or no receiver on it, is logged
// as a warning and dropped; so is one sent while no player runs.
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>

namespace kingdoms {

inline constexpr const char* kAndroidListenerObject = "AndroidSDKListener";

class AndroidMessageReceiver {
 public:
  virtual void OnAndroidMessage(std::string_view method, const std::string& argument) = 0;

 protected:
  ~AndroidMessageReceiver() = default;
};

void SendAndroidMessage(std::string objectName, std::string method, std::string argument);

}  // namespace kingdoms
