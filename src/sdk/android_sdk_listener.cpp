/*
 * Turns named text messages from the Android side into calls on the ChannelManager.
 * OnAndroidMessage picks the handler by name from a fixed table; the handler logs the text and
 * passes it on, either as it is or read as a number by ParseCode. The result codes treat 0 as
 * success, so each handler chooses the fallback for unreadable text to suit its meaning.
 */
#include "sdk/android_sdk_listener.h"

#include <charconv>

#include "diagnostics/logger.h"
#include "platform/device/platform_log.h"
#include "sdk/channel_manager.h"

namespace kingdoms {

// The whole text must be the number: "12" gives 12, while "12a", " 12", "+12", an empty text and a
// value too large for int give `otherwise`. A leading minus is accepted.
int AndroidSDKListener::ParseCode(const std::string& text, int otherwise) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : otherwise;
}

void AndroidSDKListener::OnAndroidMessage(std::string_view method, const std::string& argument) {
  using Handler = void (AndroidSDKListener::*)(const std::string&);
  // A new message needs a row here as well as its method; without the row it ends in the warning
  // below. Names are compared exactly, including case.
  static constexpr std::pair<std::string_view, Handler> kHandlers[] = {
      {"InitCallback", &AndroidSDKListener::InitCallback},
      {"DownloadGameCallback", &AndroidSDKListener::DownloadGameCallback},
      {"DownloadGameProgressValueChangeCallback", &AndroidSDKListener::DownloadGameProgressValueChangeCallback},
      {"InstallApkCallback", &AndroidSDKListener::InstallApkCallback},
      {"LoginCallback", &AndroidSDKListener::LoginCallback},
      {"LogoutCallback", &AndroidSDKListener::LogoutCallback},
  };
  for (const auto& [name, handler] : kHandlers) {
    if (name == method) {
      (this->*handler)(argument);
      return;
    }
  }
  PlatformLog::Write(LogType::Warning, "AndroidSDKListener: no handler for \"" + std::string(method) + "\"");
}

void AndroidSDKListener::InitCallback(const std::string& msg) {
  Logger::Log("InitSDKComplete with msg : " + msg);
  ChannelManager::instance()->OnInitSDKCompleted(msg);
}

void AndroidSDKListener::DownloadGameCallback(const std::string& msg) {
  Logger::Log("Download game with msg: " + msg);
  // The fallback is -1 because 0 means success: a text that is no number must count as a failed
  // download.
  ChannelManager::instance()->OnDownloadGameFinished(ParseCode(msg, -1) == 0);
}

void AndroidSDKListener::DownloadGameProgressValueChangeCallback(const std::string& msg) {
  Logger::Log("Download game progress : " + msg);
  // Here the number is an amount and not a result code, so unreadable text is passed on as no
  // progress.
  ChannelManager::instance()->OnDownloadGameProgressValueChange(ParseCode(msg, 0));
}

void AndroidSDKListener::InstallApkCallback(const std::string& msg) {
  Logger::Log("Install apk with msg: " + msg);
  ChannelManager::instance()->OnInstallGameFinished(ParseCode(msg, -1) == 0);
}

void AndroidSDKListener::LoginCallback(const std::string& msg) {
  Logger::Log("Login with msg : " + msg);
  ChannelManager::instance()->OnLogin(msg);
}

void AndroidSDKListener::LogoutCallback(const std::string& msg) {
  Logger::Log("Logout with msg : " + msg);
  ChannelManager::instance()->OnLoginOut(msg);
}

}  // namespace kingdoms
