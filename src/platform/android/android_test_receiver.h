// A receiver of Android-code messages for tests: records "method(argument)" for each message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/android/android_messages.h"
#include "platform/core/component.h"

namespace kingdoms::testing {

class RecordingAndroidReceiver : public Component, public AndroidMessageReceiver {
 public:
  void OnAndroidMessage(std::string_view method, const std::string& argument) override {
    messages.push_back(std::string(method) + "(" + argument + ")");
  }
  std::vector<std::string> messages;
};

}  // namespace kingdoms::testing
