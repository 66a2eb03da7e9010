// ChannelListener: the base of the scene component that hears the channel SDK plugin.
//
// The plugin's Android half reports every result as a named report with a JSON object text, with
// the string members "userId", "userToken", "userName" and "msg" as far as they apply. Receive()
// turns one report into the call of the matching slot below. Every report needs "msg"; the
// login and account-switch reports also need "userId", "userToken" and "userName". A report is
// outside input: one whose text does not parse as a JSON object, lacks a member, carries a member
// that is not a string or has an unknown name is logged as a warning that names the report and
// the fault, never its text (it may hold the login token), and is ignored.
//
// The slots, in the listener's slot order; each does nothing unless overridden:
//   onInitSuccess()                         "onInitSuccess"
//   onInitFailed(error)                     "onInitFailed"
//   onLoginSuccess(login)                   "onLoginSuccess"
//   onSwitchAccountSuccess(login)           "onSwitchAccountSuccess"
//   onLoginFailed(error)                    "onLoginFailed"
//   onLogoutSuccess()                       "onLogoutSuccess"
//   onSucceed(text), onFailed(text)         "onSucceed", "onFailed"
//   onExitSuccess()                         "onExitSuccess"
//   onPrivaceAgree(), onPrivaceRefuse()     "onPrivaceAgree", "onPrivaceRefuse"
//   onCallbackSuccess(text), onCallbackFaild(text)   "onCallbackSuccess", "onCallbackFaild"
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace kingdoms {

struct ChannelLogin {
  std::string userId;
  std::string userToken;  // secret
  std::string userName;
  std::string msg;
};

struct ChannelError {
  std::string msg;
};

class ChannelListener : public Component {
 public:
  // Turns the report `method` with the JSON object text `json` into its slot call.
  void Receive(std::string_view method, std::string_view json);

  virtual void onInitSuccess() {}
  virtual void onInitFailed(const ChannelError&) {}
  virtual void onLoginSuccess(const ChannelLogin&) {}
  virtual void onSwitchAccountSuccess(const ChannelLogin&) {}
  virtual void onLoginFailed(const ChannelError&) {}
  virtual void onLogoutSuccess() {}
  virtual void onSucceed(const std::string&) {}
  virtual void onFailed(const std::string&) {}
  virtual void onExitSuccess() {}
  virtual void onPrivaceAgree() {}
  virtual void onPrivaceRefuse() {}
  virtual void onCallbackSuccess(const std::string&) {}
  virtual void onCallbackFaild(const std::string&) {}

 protected:
  bool TakesFrameSteps() const override { return false; }
};

}  // namespace kingdoms
