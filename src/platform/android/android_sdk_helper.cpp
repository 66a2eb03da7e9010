/*
 * Turns each named helper into one call on the current activity, with arguments and result carried
 * as AndroidValue. Commands go through CallVoid and questions through CallValue, which also
 * unpacks the answer. Nothing is cached: the activity is looked up for every call, so it may come
 * and go between calls.
 */
#include "platform/android/android_sdk_helper.h"

#include <string_view>

#include "platform/android/android_activity.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

// Any result is discarded, and a missing activity is passed over without a log line.
void CallVoid(std::string_view method, const AndroidArgs& args) {
  if (AndroidActivity* activity = AndroidActivity::Current()) activity->Call(method, args);
}

// Without an activity the device has no answer; a neutral value keeps the caller going.
template <typename T>
T CallValue(std::string_view method, const AndroidArgs& args = {}) {
  AndroidActivity* activity = AndroidActivity::Current();
  if (activity == nullptr) {
    PlatformLog::Write(LogType::Error, "AndroidSDKHelper: no activity for \"" + std::string(method) + "\"");
    return T{};
  }
  AndroidValue result = activity->Call(method, args);
  if (T* value = std::get_if<T>(&result)) return std::move(*value);
  PlatformLog::Write(LogType::Error,
                     "AndroidSDKHelper: \"" + std::string(method) + "\" gave no value of the expected type");
  return T{};
}

}  // namespace

void AndroidSDKHelper::AndroidLogcat(const std::string& text) { CallVoid("AndroidLogact", {text}); }

void AndroidSDKHelper::AndroidToast(const std::string& text) { CallVoid("AndroidToast", {text}); }

void AndroidSDKHelper::SetupApk(const std::string& path) { CallVoid("SetupApk", {path}); }

void AndroidSDKHelper::AndroidCopyDir(const std::string& source, const std::string& target) {
  CallVoid("CopyCompleteDir", {source, target});
}

// Asks for std::int32_t by name because that is the alternative the variant holds.
int AndroidSDKHelper::AndroidCopiedCount() { return CallValue<std::int32_t>("GetCopiedFileCount"); }

std::vector<std::uint8_t> AndroidSDKHelper::LoadFileToBytes(const std::string& path) {
  // An empty vector can mean an empty file as well as a missing answer; only the log tells them
  // apart.
  return CallValue<std::vector<std::uint8_t>>("LoadFileToBytes", {path});
}

void AndroidSDKHelper::AppRestart() { CallVoid("restart", {}); }

std::int64_t AndroidSDKHelper::GetTotalMemory() { return CallValue<std::int64_t>("getTotalMemory"); }

float AndroidSDKHelper::GetAvailMemory() { return CallValue<float>("getAvailMemory"); }

float AndroidSDKHelper::GetCurrentProcessMemory() { return CallValue<float>("getCurrentProcessMemory"); }

int AndroidSDKHelper::GetMaxCpuFreq() { return CallValue<std::int32_t>("getMaxCpuFreq"); }

std::string AndroidSDKHelper::GetMacAddress() { return CallValue<std::string>("GetMacAddress"); }

}  // namespace kingdoms
