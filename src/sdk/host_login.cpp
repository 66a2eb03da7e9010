/*
 * Walks the channel login forward one report at a time: each listener callback starts the next
 * step through the SDK manager or ends the flow with an outcome line. A logout starts another
 * login, so the cycle can repeat for as long as the object lives.
 */
#include "sdk/host_login.h"

#include "diagnostics/logger.h"
#include "platform/core/game_object.h"
#include "platform/device/application.h"
#include "sdk/sdk_manager.h"
#include "sdk/sdk_value_handle.h"

namespace kingdoms {

void HostLogin::OnCreated() {
  // Added to this same game object, which is where Manager() looks for it.
  SDKManager* manager = gameObject()->AddComponent<SDKManager>();
  // The listener has to be registered before SDKInit, or the initialisation report would have
  // nobody to go to.
  manager->SDKStart(this);
  manager->SDKInit();
}

// Looked up on each use and null once the component is gone, so callers check it and skip the
// step.
SDKManager* HostLogin::Manager() const { return gameObject()->GetComponent<SDKManager>(); }

void HostLogin::onInitSuccess() {
  Logger::Log("onInitSuccess");
  if (SDKManager* manager = Manager()) manager->showPrivace();
}

void HostLogin::onInitFailed(const ChannelError& error) { outcome_("channel init failed: " + error.msg); }

void HostLogin::onPrivaceAgree() {
  if (SDKManager* manager = Manager()) manager->OnSDKLogin("OnSDKLogin");
}

void HostLogin::onPrivaceRefuse() {
  // Reported before the quit is requested, so the reason is out first.
  outcome_("channel privacy notice refused");
  Application::Quit();
}

void HostLogin::onLoginSuccess(const ChannelLogin& login) { Store(login, "channel login"); }

void HostLogin::onSwitchAccountSuccess(const ChannelLogin& login) { Store(login, "channel account switched"); }

void HostLogin::onLoginFailed(const ChannelError& error) { outcome_("channel login failed: " + error.msg); }

void HostLogin::onLogoutSuccess() {
  outcome_("channel logout");
  if (SDKManager* manager = Manager()) manager->SDKLogin();
}

// `what` begins both the log line and the outcome line, so the two kinds of login differ only in
// that text.
void HostLogin::Store(const ChannelLogin& login, const char* what) {
  Logger::Log("{0}, Name: {1}, msg: {2}", what, login.userId, login.msg);
  SDKValueHandle::uname = login.userId;
  SDKValueHandle::uid = login.userId;
  SDKValueHandle::token = login.userToken;
  outcome_(std::string(what) + ": user " + login.userId + " (" + login.userName + ")");
}

}  // namespace kingdoms
