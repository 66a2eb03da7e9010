/*
 * Forwards the game's requests to the channel and parks their callbacks in members until the
 * Android side answers. A request stores its callbacks first and then calls the channel; the
 * answer comes back later through one of the On... methods, which empties the members before it
 * runs a callback. Init has to come first, since the requests need a channel.
 */
#include "sdk/channel_manager.h"

#include "diagnostics/logger.h"
#include "sdk/android_sdk_listener.h"

namespace kingdoms {

void ChannelManager::Init(const std::string& name) {
  channelName_ = name;
  // An unknown name stores null here and drops any earlier channel, so the queries go back to
  // their defaults. The listener is started all the same.
  channel_ = CreateChannel(name);
  AndroidSDKListener::Instance()->Startup();
}

std::unique_ptr<BaseChannel> ChannelManager::CreateChannel(const std::string& name) {
  // The lookup only validates the name; its result does not select a class, so each accepted name
  // yields a TestChannel.
  if (!ChannelTypeNamed(name)) {
    Logger::LogError("CreateChannel: \"" + name + "\" names no channel type");
    return nullptr;
  }
  return std::make_unique<TestChannel>();
}

bool ChannelManager::IsInternalVersion() { return channel_ ? channel_->IsInternalChannel() : true; }

std::string ChannelManager::GetProductName() { return channel_ ? channel_->GetProductName() : "morvandel"; }

bool ChannelManager::IsGooglePlay() { return channel_ ? channel_->IsGooglePlay() : false; }

void ChannelManager::InitSDK(Action callback) {
  if (!channel_) {
    Logger::LogError("InitSDK: there is no channel before Init");
    return;
  }
  // Stored before the channel starts, so that an answer finds the callback however early it
  // arrives.
  onInitCompleted = std::move(callback);
  channel_->Init();
  channel_->DataTrackInit();
}

void ChannelManager::OnInitSDKCompleted(const std::string& msg) {
  Logger::Log("OnInitSDKCompleted : " + msg);
  Logger::platChannel = channelName_;
  // The member is emptied before the call, so a callback that calls InitSDK again does not lose
  // its new callback. The explicit null is needed because a moved-from std::function has an
  // unspecified value.
  Action completed = std::move(onInitCompleted);
  onInitCompleted = nullptr;
  if (completed) completed();
}

void ChannelManager::StartDownloadGame(const std::string& url, Action succeed, Action fail, ProgressAction progress,
                                       const std::string& saveName) {
  if (!channel_) {
    Logger::LogError("StartDownloadGame: there is no channel before Init");
    return;
  }
  onActionSucceed = std::move(succeed);
  onActionFailed = std::move(fail);
  onActionProgressValueChange = std::move(progress);
  channel_->DownloadGame({url, saveName});
}

void ChannelManager::InstallGame(Action succeed, Action fail) {
  if (!channel_) {
    Logger::LogError("InstallGame: there is no channel before Init");
    return;
  }
  onActionSucceed = std::move(succeed);
  onActionFailed = std::move(fail);
  channel_->InstallApk();
}

// Progress that arrives after the outcome is dropped, because FinishAction has cleared this
// callback.
void ChannelManager::OnDownloadGameProgressValueChange(int progress) {
  if (onActionProgressValueChange) onActionProgressValueChange(progress);
}

void ChannelManager::OnDownloadGameFinished(bool succeed) { FinishAction(succeed); }
void ChannelManager::OnInstallGameFinished(bool succeed) { FinishAction(succeed); }

void ChannelManager::FinishAction(bool succeed) {
  // Only the chosen callback is moved out; the assignments below discard the other one. With
  // succeed false, onActionFailed runs and onActionSucceed is dropped unrun.
  Action outcome = succeed ? std::move(onActionSucceed) : std::move(onActionFailed);
  onActionSucceed = nullptr;
  onActionFailed = nullptr;
  onActionProgressValueChange = nullptr;
  if (outcome) outcome();
}

}  // namespace kingdoms
