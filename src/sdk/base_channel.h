// The distribution channel: what depends on how the build is distributed (product and company
// names, bundle id, internal or store build) and the channel's own actions, which go to the app's
// Android code. TestChannel is the one channel there is; ChannelType names it.
//
// TestChannel's native calls are skipped when no activity is available.
//
// Thread-safety: main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/android/android_value.h"

namespace kingdoms {

enum class ChannelType : int { Test = 0 };

// The ChannelType whose name is `name` (case-sensitive: "Test").
std::optional<ChannelType> ChannelTypeNamed(std::string_view name);

class BaseChannel {
 public:
  virtual ~BaseChannel() = default;

  virtual void Init() = 0;
  virtual void DataTrackInit() {}
  virtual std::string GetCompanyName() { return "tarlem"; }
  virtual std::string GetBundleID() = 0;
  virtual std::string GetProductName() = 0;
  virtual bool IsInternalChannel() { return false; }
  virtual bool IsGooglePlay() { return false; }
  // `paramList` holds the address and the file name to save under.
  virtual void DownloadGame(const AndroidArgs& paramList) = 0;
  virtual void InstallApk() = 0;
  virtual void Login() = 0;
  virtual void Logout() = 0;
};

class TestChannel : public BaseChannel {
 public:
  void Init() override;
  std::string GetBundleID() override { return "com.tarlem.morvandel"; }
  std::string GetProductName() override { return "morvandel"; }
  bool IsInternalChannel() override { return true; }
  // "DownloadGame" with the first two elements; one that is not a string (or is missing) goes as
  // none.
  void DownloadGame(const AndroidArgs& paramList) override;
  void InstallApk() override;
  void Login() override {}
  void Logout() override {}
};

}  // namespace kingdoms
