/*
 * Plays the part of a channel SDK inside the process: settings_ decide how each step ends, and the
 * results reach the listener as JSON reports some frames later. A step changes the plugin's state
 * at once, then Report posts the message to the player and Deliver passes it on or posts it again
 * until its delay is used up. Login needs a successful Init first, and the tool bar needs a
 * logged-in user. Reset starts a new generation, which makes reports still waiting from before it
 * lapse.
 */
#include "platform/channel/channel_plugin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

#include "platform/core/player.h"
#include "platform/device/application.h"
#include "platform/device/platform_log.h"
#include "platform/device/read_file.h"

namespace kingdoms {
namespace {

// ChannelListener::Receive ignores a report without "msg", so even reports whose slot takes no
// text carry one. Building it as JSON escapes quotes in the message.
std::string MessageJson(const std::string& msg) { return nlohmann::json{{"msg", msg}}.dump(); }

// A session token as a channel server would issue it: 32 random hexadecimal digits.
std::string FreshToken() {
  std::random_device random;
  // Both ends are included, so the result indexes the 16 digits exactly.
  std::uniform_int_distribution<int> digit(0, 15);
  std::string token(32, '0');
  for (char& c : token) c = "0123456789abcdef"[digit(random)];
  return token;
}

}  // namespace

// A step without an entry in the settings gets a default StepBehaviour. The delay is raised to at
// least 1, so a configured 0 or negative value counts as 1.
StepBehaviour ChannelSettings::Behaviour(ChannelStep step) const {
  const auto it = steps.find(step);
  StepBehaviour behaviour = it == steps.end() ? StepBehaviour{} : it->second;
  behaviour.delayFrames = std::max(behaviour.delayFrames, 1);
  return behaviour;
}

std::string_view ToolBarPlaceName(ToolBarPlace place) {
  switch (place) {
    case ToolBarPlace::TopLeft: return "TopLeft";
    case ToolBarPlace::TopRight: return "TopRight";
    case ToolBarPlace::MiddleLeft: return "MiddleLeft";
    case ToolBarPlace::MiddleRight: return "MiddleRight";
    case ToolBarPlace::BottomLeft: return "BottomLeft";
    case ToolBarPlace::BottomRight: return "BottomRight";
  }
  return "";
}

// Created at the first call and kept for the rest of the process; posted reports hold a pointer to
// the plugin they came from.
ChannelPlugin& ChannelPlugin::Current() {
  static ChannelPlugin plugin;
  return plugin;
}

void ChannelPlugin::Reset() {
  // Taken before the assignment and put back after it, because a fresh plugin would start from its
  // initial number again and old reports could match. If generation_ was 3 it becomes 4, and
  // reports posted under 3 are dropped in Deliver.
  const std::uint64_t generation = generation_ + 1;
  *this = ChannelPlugin();
  generation_ = generation;
}

void ChannelPlugin::SetListener(ChannelListener* listener) { listener_ = Handle<ChannelListener>(listener); }

void ChannelPlugin::Init() {
  const StepBehaviour step = settings_.Behaviour(ChannelStep::Init);
  switch (step.outcome) {
    case StepOutcome::Succeed:
      // Set now, not when the report arrives, so a Login made right after Init already passes its
      // check. The other outcomes leave the flag as it was.
      initialised_ = true;
      Report("onInitSuccess", MessageJson("init success"), step.delayFrames);
      break;
    case StepOutcome::Fail:
      Report("onInitFailed", MessageJson("init failed"), step.delayFrames);
      break;
    case StepOutcome::Refuse:
      Report("onInitFailed", MessageJson("init refused"), step.delayFrames);
      break;
  }
}

void ChannelPlugin::ShowPrivacy() {
  const StepBehaviour step = settings_.Behaviour(ChannelStep::Privacy);
  switch (step.outcome) {
    case StepOutcome::Succeed: Report("onPrivaceAgree", MessageJson("privacy agreed"), step.delayFrames); break;
    case StepOutcome::Refuse: Report("onPrivaceRefuse", MessageJson("privacy refused"), step.delayFrames); break;
    case StepOutcome::Fail: Report("onFailed", MessageJson("privacy notice failed"), step.delayFrames); break;
  }
}

void ChannelPlugin::Login() {
  const StepBehaviour step = settings_.Behaviour(ChannelStep::Login);
  // The two preconditions come before the configured outcome, so even a step set to succeed fails
  // here when one is not met.
  if (!initialised_) {
    Report("onLoginFailed", MessageJson("the channel is not initialised"), step.delayFrames);
    return;
  }
  if (!settings_.user) {
    Report("onLoginFailed", MessageJson("no channel user is configured"), step.delayFrames);
    return;
  }
  switch (step.outcome) {
    case StepOutcome::Succeed: {
      ChannelUser user = *settings_.user;
      // `user` is a copy: the settings keep their empty token, and each later login draws a new
      // one.
      if (user.token.empty()) user.token = FreshToken();
      loggedIn_ = user;
      ReportLogin("onLoginSuccess", user, "login success", step.delayFrames);
      break;
    }
    case StepOutcome::Fail: Report("onLoginFailed", MessageJson("login failed"), step.delayFrames); break;
    case StepOutcome::Refuse: Report("onLoginFailed", MessageJson("login cancelled"), step.delayFrames); break;
  }
}

void ChannelPlugin::Logout() {
  const StepBehaviour step = settings_.Behaviour(ChannelStep::Logout);
  // Without a user the answer is onFailed, whatever outcome is configured. A failed logout keeps
  // both the user and the tool bar.
  if (!loggedIn_) {
    Report("onFailed", MessageJson("nobody is logged in"), step.delayFrames);
    return;
  }
  if (step.outcome != StepOutcome::Succeed) {
    Report("onFailed", MessageJson("logout failed"), step.delayFrames);
    return;
  }
  loggedIn_.reset();
  // The tool bar goes with the user, as ShowToolBar shows one just for a logged-in user.
  toolBar_.reset();
  Report("onLogoutSuccess", MessageJson("logout success"), step.delayFrames);
}

void ChannelPlugin::SwitchAccount(const ChannelUser& user) {
  const StepBehaviour step = settings_.Behaviour(ChannelStep::SwitchAccount);
  if (step.outcome != StepOutcome::Succeed) {
    Report("onFailed", MessageJson("switch account failed"), step.delayFrames);
    return;
  }
  // The user comes from the caller, not from settings_.user. On failure the previous login stays.
  ChannelUser switched = user;
  if (switched.token.empty()) switched.token = FreshToken();
  loggedIn_ = switched;
  ReportLogin("onSwitchAccountSuccess", switched, "switch account success", step.delayFrames);
}

void ChannelPlugin::Exit() {
  const StepBehaviour step = settings_.Behaviour(ChannelStep::Exit);
  switch (step.outcome) {
    case StepOutcome::Succeed: Report("onExitSuccess", MessageJson("exit"), step.delayFrames); break;
    case StepOutcome::Fail: Report("onFailed", MessageJson("exit failed"), step.delayFrames); break;
    // A refused exit sends no report, so a caller must not wait for an answer.
    case StepOutcome::Refuse: break;
  }
}

void ChannelPlugin::EndGame() {
  PlatformLog::Write(LogType::Log, "ChannelPlugin: the game ends");
  Application::Quit();
}

std::string ChannelPlugin::ShowToolBar(ToolBarPlace place) {
  // Without a login the empty text is the answer and toolBar_ keeps its value.
  if (!loggedIn_) return "";
  toolBar_ = place;
  return std::string(ToolBarPlaceName(place));
}

std::string ChannelPlugin::HideToolBar() {
  toolBar_.reset();
  return "";
}

std::string ChannelPlugin::UserId() const { return loggedIn_ ? loggedIn_->id : std::string(); }

std::string ChannelPlugin::DeviceId() const {
  if (!settings_.deviceId.empty()) return settings_.deviceId;
  // An unreadable file gives an empty id.
  const std::string id = ReadWholeFile("/etc/machine-id").value_or("");
  // Keeps the first line. Without a line break find_first_of answers npos, and substr then keeps
  // the whole text.
  return id.substr(0, id.find_first_of("\r\n"));
}

// The four role calls append to roleReports_ in call order and send nothing to the listener. The
// last field is the scene, which is 0 except for RoleData.
void ChannelPlugin::CreateRole(const ChannelRoleRecord& record) {
  roleReports_.push_back({ChannelRoleReport::Kind::Create, record, 0});
}
void ChannelPlugin::UpdateRole(const ChannelRoleRecord& record) {
  roleReports_.push_back({ChannelRoleReport::Kind::Update, record, 0});
}
void ChannelPlugin::EnterGame(const ChannelRoleRecord& record) {
  roleReports_.push_back({ChannelRoleReport::Kind::EnterGame, record, 0});
}
void ChannelPlugin::RoleData(int scene, const ChannelRoleRecord& record) {
  roleReports_.push_back({ChannelRoleReport::Kind::RoleData, record, scene});
}

void ChannelPlugin::LoginGame(const std::string& uid, const std::string& sid) { gameLogin_ = {uid, sid}; }

// Supplies the four members that ChannelListener::Receive requires of login and account-switch
// reports.
void ChannelPlugin::ReportLogin(std::string_view method, const ChannelUser& user, const std::string& msg,
                                int delayFrames) {
  const nlohmann::json report = {
      {"userId", user.id}, {"userToken", user.token}, {"userName", user.name}, {"msg", msg}};
  Report(std::string(method), report.dump(), delayFrames);
}

void ChannelPlugin::Report(std::string method, std::string json, int delayFrames) {
  Player* player = Player::CurrentOrNull();
  // The report is lost here, but a state change the step has already made stays.
  if (player == nullptr) {
    PlatformLog::Write(LogType::Warning, "ChannelPlugin: no player for the report \"" + method + "\"");
    return;
  }
  const std::uint64_t generation = generation_;
  player->Post([this, generation, method = std::move(method), json = std::move(json), delayFrames] {
    // The posted call itself uses up one frame of the delay. With delayFrames 3, Deliver runs with
    // 2, 1 and then 0 frames left and calls the listener in the third run.
    Deliver(generation, method, json, std::max(delayFrames, 1) - 1);
  });
}

void ChannelPlugin::Deliver(std::uint64_t generation, const std::string& method, const std::string& json,
                            int framesLeft) {
  // Tested on each pass, so a report still counting down stops being posted again after a Reset.
  if (generation != generation_) return;
  if (framesLeft > 0) {
    Player::Current().Post([this, generation, method, json, framesLeft] {
      Deliver(generation, method, json, framesLeft - 1);
    });
    return;
  }
  // Looked up at delivery, so the report goes to the listener set by then, which may differ from
  // the one at the time of the step; a destroyed one is absent.
  ChannelListener* listener = listener_.Get();
  if (listener == nullptr) {
    PlatformLog::Write(LogType::Warning, "ChannelPlugin: no listener for the report \"" + method + "\"");
    return;
  }
  listener->Receive(method, json);
}

}  // namespace kingdoms
