// ChannelManager: the distribution channel as the Lua game drives it. It holds the one channel,
// chosen by name in Init, and the callbacks of the action in progress; the Android side answers
// through AndroidSDKListener, which passes the answers on to it.
//
// Before Init it answers as an internal build of "morvandel" that is not a store build.
// InitSDK, StartDownloadGame and InstallGame before Init, and a name in Init that names no
// ChannelType, are errors of the caller: logged, and nothing is started.
//
// One download or install is tracked at a time: starting another replaces the stored callbacks.
// An outcome takes all three action callbacks out before it runs the matching one, so a second
// outcome finds nothing to run, and a callback that starts the next action keeps that action's
// callbacks. onInitCompleted runs at most once per InitSDK.
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "diagnostics/singleton.h"
#include "sdk/base_channel.h"

namespace kingdoms {

class ChannelManager : public Singleton<ChannelManager> {
 public:
  using Action = std::function<void()>;
  using ProgressAction = std::function<void(int)>;

  using Singleton<ChannelManager>::Init;
  void Init(const std::string& name);
  // A new channel of the ChannelType named `name`; null, with an error line, for any other name.
  std::unique_ptr<BaseChannel> CreateChannel(const std::string& name);

  bool IsInternalVersion();
  std::string GetProductName();
  bool IsGooglePlay();

  void InitSDK(Action callback);
  void OnInitSDKCompleted(const std::string& msg);
  void StartDownloadGame(const std::string& url, Action succeed, Action fail, ProgressAction progress,
                         const std::string& saveName);
  void InstallGame(Action succeed, Action fail);
  void OnDownloadGameProgressValueChange(int progress);
  void OnDownloadGameFinished(bool succeed);
  void OnInstallGameFinished(bool succeed);
  void OnLogin(const std::string&) {}
  void OnLoginOut(const std::string&) {}
  void Dispose() override {}

  const std::string& channelName() const { return channelName_; }
  BaseChannel* channel() const { return channel_.get(); }

  Action onInitCompleted;
  Action onActionSucceed;
  Action onActionFailed;
  ProgressAction onActionProgressValueChange;
  std::string noticeVersion;
  std::string resVersion;
  std::string appVersion;
  std::string svnVersion;

 private:
  void FinishAction(bool succeed);

  std::unique_ptr<BaseChannel> channel_;
  std::string channelName_;
};

}  // namespace kingdoms
