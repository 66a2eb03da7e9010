// ChannelPlugin: the stand-in for the distribution channel's SDK plugin, which does the channel's
// login, logout, exit dialog, role reports and floating tool bar, and reports to one listener.
//
// It behaves as a real plugin does on a desktop. Every step reports to the registered listener
// as the plugin's Android half does: a named report with a JSON text (channel_listener.h),
// delivered on the main thread in a later frame of the current player (StepBehaviour::
// delayFrames frames after the call). The listener is looked up when the report arrives: a
// report that finds no listener (never registered, or destroyed since) is logged and dropped.
//
// Steps and their reports, by the outcome the settings choose for the step:
//   Init          Succeed: onInitSuccess; Fail or Refuse: onInitFailed
//   ShowPrivacy   Succeed: onPrivaceAgree; Refuse: onPrivaceRefuse; Fail: onFailed
//   Login         Succeed: onLoginSuccess with the settings' user (a fresh random token for each
//                 login when the user has none); Fail: onLoginFailed; Refuse (cancelled by the
//                 user): onLoginFailed. Also onLoginFailed before a successful Init, or without a
//                 user in the settings.
//   Logout        Succeed: onLogoutSuccess; otherwise onFailed. onFailed when nobody is logged in.
//   SwitchAccount(user), the user switching accounts in the channel's own interface:
//                 Succeed: onSwitchAccountSuccess with that user; otherwise onFailed.
//   Exit          (the channel's exit dialog) Succeed: onExitSuccess; Fail: onFailed;
//                 Refuse (the player stays): no report.
// EndGame asks the application to quit. Role reports and the tool bar only record what they were
// given (RoleReports, ToolBar); ShowToolBar answers the place's name ("TopLeft"), "" before a
// login. The queries answer the settings (UserId: the logged-in user's id, "" when nobody is).
//
// The calls that reach the plugin through the app's Android code (LoginGame, RoleData and the
// value queries) are recorded and answered from the settings in the same way.
//
// There is one plugin per process (Current()), as on the phone; Reset() gives it its defaults
// back and drops reports still on their way. Log lines never carry the login token.
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel/channel_listener.h"
#include "platform/channel/channel_types.h"
#include "platform/core/object.h"

namespace kingdoms {

struct ChannelSettings {
  // The account that logs in; none: logins fail.
  std::optional<ChannelUser> user = ChannelUser{"10001", "player", ""};
  bool hasExitDialog = false;
  std::string channelName = "test";
  std::string channelVersion = "1.0.0";
  int channelType = 0;
  std::string sdkVersion = "1.0.0";
  // Empty: the machine's id (/etc/machine-id).
  std::string deviceId;
  // Values the app's Android code asks the channel for.
  std::string pid = "1";
  std::string gameId = "1";
  std::string channelKey = "test";
  std::string deepChannel = "test";
  std::map<ChannelStep, StepBehaviour> steps;

  StepBehaviour Behaviour(ChannelStep step) const;
};

struct ChannelRoleReport {
  enum class Kind { Create, Update, EnterGame, RoleData };
  Kind kind = Kind::Update;
  ChannelRoleRecord record;
  int scene = 0;  // RoleData only: the scene code the app's Android code was given
};

class ChannelPlugin {
 public:
  static ChannelPlugin& Current();

  ChannelSettings& settings() { return settings_; }
  void Reset();

  // Null unregisters.
  void SetListener(ChannelListener* listener);

  void Init();
  void ShowPrivacy();
  void Login();
  void Logout();
  void SwitchAccount(const ChannelUser& user);
  bool HasExitDialog() const { return settings_.hasExitDialog; }
  void Exit();
  void EndGame();

  std::string ShowToolBar(ToolBarPlace place);
  std::string HideToolBar();

  std::string UserId() const;
  std::string DeviceId() const;
  std::string ChannelName() const { return settings_.channelName; }
  std::string ChannelVersion() const { return settings_.channelVersion; }
  int ChannelType() const { return settings_.channelType; }
  std::string SdkVersion() const { return settings_.sdkVersion; }

  void CreateRole(const ChannelRoleRecord& record);
  void UpdateRole(const ChannelRoleRecord& record);
  void EnterGame(const ChannelRoleRecord& record);

  // Through the app's Android code.
  void LoginGame(const std::string& uid, const std::string& sid);
  void RoleData(int scene, const ChannelRoleRecord& record);

  // Sends a report exactly as the Android half would, `delayFrames` frames from now (tests use
  // it to deliver malformed reports).
  void Report(std::string method, std::string json, int delayFrames = 1);

  bool IsInitialised() const { return initialised_; }
  bool IsLoggedIn() const { return loggedIn_.has_value(); }
  const std::vector<ChannelRoleReport>& RoleReports() const { return roleReports_; }
  std::optional<ToolBarPlace> ToolBar() const { return toolBar_; }
  // uid and sid of the last LoginGame.
  std::optional<std::pair<std::string, std::string>> GameLogin() const { return gameLogin_; }

 private:
  ChannelPlugin() = default;

  void ReportLogin(std::string_view method, const ChannelUser& user, const std::string& msg, int delayFrames);
  void Deliver(std::uint64_t generation, const std::string& method, const std::string& json, int framesLeft);

  ChannelSettings settings_;
  Handle<ChannelListener> listener_;
  bool initialised_ = false;
  std::optional<ChannelUser> loggedIn_;
  std::optional<ToolBarPlace> toolBar_;
  std::vector<ChannelRoleReport> roleReports_;
  std::optional<std::pair<std::string, std::string>> gameLogin_;
  // Reports posted before a Reset carry an older generation and are dropped.
  std::uint64_t generation_ = 0;
};

// "TopLeft" and so on.
std::string_view ToolBarPlaceName(ToolBarPlace place);

}  // namespace kingdoms
