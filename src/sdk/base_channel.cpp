/*
 * Carries out the test channel's actions by calling methods of the current Android activity by
 * name, and maps a channel's name to its type.
 */
#include "sdk/base_channel.h"

#include "platform/android/android_activity.h"

namespace kingdoms {
namespace {

void CallActivity(std::string_view method, const AndroidArgs& args = {}) {
  if (AndroidActivity* activity = AndroidActivity::Current()) activity->Call(method, args);
}

// Yields an empty value instead of leaving the element out, so the elements after it keep their
// positions.
AndroidValue TextOrNone(const AndroidArgs& list, size_t index) {
  if (index < list.size() && std::holds_alternative<std::string>(list[index])) return list[index];
  return std::monostate{};
}

}  // namespace

std::optional<ChannelType> ChannelTypeNamed(std::string_view name) {
  if (name == "Test") return ChannelType::Test;
  return std::nullopt;
}

void TestChannel::Init() { CallActivity("TestChannelInit"); }

void TestChannel::DownloadGame(const AndroidArgs& paramList) {
  // Exactly two arguments are sent whatever the list holds: a single string "a" goes as "a" and
  // none, and a third element is dropped.
  CallActivity("DownloadGame", {TextOrNone(paramList, 0), TextOrNone(paramList, 1)});
}

void TestChannel::InstallApk() { CallActivity("InstallApk"); }

}  // namespace kingdoms
