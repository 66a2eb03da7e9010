// HostLogin: the channel login of the client host while it runs without its launch sequence.
// Placed on a scene object, it starts the SDK manager with itself as the listener and takes the
// login to its end as the launch does: initialise, privacy notice, login; the login values go to
// SDKValueHandle (uid and uname the user id, token the token). Each end of the flow is told to
// the outcome callback as one line:
//   "channel login: user <id> (<name>)"           login succeeded (also after a new login)
//   "channel account switched: user <id> (<name>)"
//   "channel login failed: <msg>", "channel init failed: <msg>"
//   "channel privacy notice refused"                 then the application quits
//   "channel logout"                                 then a new login starts
// The login token is never part of a line or a log.
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/channel/channel_listener.h"

namespace kingdoms {

class SDKManager;

class HostLogin : public ChannelListener {
 public:
  using OutcomeLine = std::function<void(const std::string&)>;
  explicit HostLogin(OutcomeLine outcome) : outcome_(std::move(outcome)) {}

  void onInitSuccess() override;
  void onInitFailed(const ChannelError& error) override;
  void onLoginSuccess(const ChannelLogin& login) override;
  void onSwitchAccountSuccess(const ChannelLogin& login) override;
  void onLoginFailed(const ChannelError& error) override;
  void onLogoutSuccess() override;
  void onPrivaceAgree() override;
  void onPrivaceRefuse() override;

 protected:
  void OnCreated() override;

 private:
  SDKManager* Manager() const;
  void Store(const ChannelLogin& login, const char* what);

  OutcomeLine outcome_;
};

}  // namespace kingdoms
