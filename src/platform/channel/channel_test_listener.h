// A channel listener for tests: records every slot call as "slot(arguments)", the login token
// shown only as its length, so that tests can compare journals without the secret in them.
#pragma once

#include <string>
#include <vector>

#include "platform/channel/channel_listener.h"

namespace kingdoms::testing {

// Turns each slot call into one line of text, appended in order of arrival, so a test can compare
// a whole sequence with a list of strings. Slots without arguments record their bare name, and
// those with a text or error add it in brackets. Both slots that carry a login share one helper,
// which keeps the real token apart from the journal.
class RecordingChannelListener : public ChannelListener {
 public:
  std::vector<std::string> calls;
  // Holds the token of the latest login or account switch, for tests that must compare tokens
  // themselves; other slots leave it unchanged.
  std::string lastToken;

  void onInitSuccess() override { calls.push_back("onInitSuccess"); }
  void onInitFailed(const ChannelError& e) override { calls.push_back("onInitFailed(" + e.msg + ")"); }
  void onLoginSuccess(const ChannelLogin& l) override { Login("onLoginSuccess", l); }
  void onSwitchAccountSuccess(const ChannelLogin& l) override { Login("onSwitchAccountSuccess", l); }
  void onLoginFailed(const ChannelError& e) override { calls.push_back("onLoginFailed(" + e.msg + ")"); }
  void onLogoutSuccess() override { calls.push_back("onLogoutSuccess"); }
  void onSucceed(const std::string& t) override { calls.push_back("onSucceed(" + t + ")"); }
  void onFailed(const std::string& t) override { calls.push_back("onFailed(" + t + ")"); }
  void onExitSuccess() override { calls.push_back("onExitSuccess"); }
  void onPrivaceAgree() override { calls.push_back("onPrivaceAgree"); }
  void onPrivaceRefuse() override { calls.push_back("onPrivaceRefuse"); }
  void onCallbackSuccess(const std::string& t) override { calls.push_back("onCallbackSuccess(" + t + ")"); }
  void onCallbackFaild(const std::string& t) override { calls.push_back("onCallbackFaild(" + t + ")"); }

 private:
  void Login(const std::string& slot, const ChannelLogin& l) {
    lastToken = l.userToken;
    // A login of user 1 named n with token "t" and message m reads "onLoginSuccess(1,n,token of
    // 1,m)".
    calls.push_back(slot + "(" + l.userId + "," + l.userName + ",token of " + std::to_string(l.userToken.size()) +
                    "," + l.msg + ")");
  }
};

}  // namespace kingdoms::testing
