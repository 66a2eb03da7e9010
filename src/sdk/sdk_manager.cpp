/*
 * Relays SDK requests from the game and results from the platform to one SDK object, and keeps the
 * last of them as text for a test display. SDKStart must run first, since sdk_ is null until then:
 * requests are skipped and queries through it answer 0 or an empty text. AddResult is the common
 * route to the display and masks login tokens on the way.
 */
#include "sdk/sdk_manager.h"

#include "diagnostics/logger.h"
#include "platform/channel/channel_plugin.h"
#include "sdk/channel_sdk_for_android.h"
#include "sdk/sdk_value_handle.h"

namespace kingdoms {
namespace {

// `text` with every occurrence of `secret` replaced by "***".
std::string Masked(std::string text, const std::string& secret) {
  // An empty secret would match at every position, and the loop would insert masks without end.
  if (secret.empty()) return text;
  // The search resumes behind the mask, or a secret such as "*" would be found inside it forever.
  // For "tok=ab,ab" and "ab", the match at 4 gives "tok=***,ab"; the search goes on at 7, finds 8
  // and ends with "tok=***,***".
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
  return text;
}

}  // namespace

void SDKManager::OnCreated() {
  Logger::Log("SDKAwake");
  SetInstance(this);
}

void SDKManager::SDKStart(ChannelListener* listener) {
  Logger::Log("SDKStart");
  // A second start replaces the SDK object, and the uid and token held in it are lost. The lambda
  // reads exitNoticeLookup_ only when called, so a lookup set later still counts.
  sdk_ = std::make_unique<ChannelSDKForAndroid>(ChannelPlugin::Current(), listener,
                                                [] { return exitNoticeLookup_ ? exitNoticeLookup_() : nullptr; });
  sdk_->SetPlatformId("3");
}

// Replaces the shown text rather than adding to it. Both tokens are masked, as the static one and
// the SDK object's own may differ.
void SDKManager::AddResult(const std::string& text) {
  if (!bIsTest || text.empty()) return;
  std::string shown = Masked(text, SDKValueHandle::token);
  if (sdk_) shown = Masked(std::move(shown), sdk_->token);
  showText_ = std::move(shown);
}

void SDKManager::showPrivace() {
  AddResult("showPrivace");
  if (sdk_) sdk_->ShowPrivace();
}

void SDKManager::SDKInit() {
  AddResult("SDKInit");
  if (sdk_) sdk_->Init();
}

void SDKManager::SDKLogin() {
  AddResult("SDKLogin");
  if (sdk_) sdk_->Login();
}

void SDKManager::SDKLogout() {
  AddResult("SDKLogout");
  if (sdk_) sdk_->Logout();
}

void SDKManager::SDKLoginGame(const std::string& uid, const std::string& sid) {
  AddResult("SDKLoginGame");
  if (sdk_) sdk_->LoginGame(uid, sid);
}

void SDKManager::SDKUpdateRole(int scenes, const std::string& serverId, const std::string& serverName,
                               const std::string& roleId, const std::string& roleName, const std::string& roleLeve,
                               const std::string& roleCTime, bool isCreateRole) {
  AddResult("SDKUpdateRole");
  if (sdk_) sdk_->UpdateRole(scenes, serverId, serverName, roleId, roleName, roleLeve, roleCTime, isCreateRole);
}

void SDKManager::GetOuniKey() {
  AddResult("GetOuniKey");
  if (!sdk_) return;
  sdk_->Getpid();
  sdk_->Getgameid();
  sdk_->GetChannelKey();
  sdk_->GetDeepChannel();
}

int SDKManager::GetPlatformId() {
  const int id = sdk_ ? sdk_->platformId : 0;
  AddResult("GetPlatformId: " + std::to_string(id) + "---");
  return id;
}

std::string SDKManager::GetUID() {
  std::string id = sdk_ ? sdk_->uid : std::string();
  AddResult("GetUID: " + id + "---");
  return id;
}

std::string SDKManager::userId() { return sdk_ ? sdk_->userId() : std::string(); }

// These six ask the plugin directly, so unlike userId they do not depend on SDKStart.
std::string SDKManager::getDeviceId() { return ChannelPlugin::Current().DeviceId(); }
std::string SDKManager::channelName() { return ChannelPlugin::Current().ChannelName(); }
std::string SDKManager::channelVersion() { return ChannelPlugin::Current().ChannelVersion(); }
int SDKManager::channelType() { return ChannelPlugin::Current().ChannelType(); }
std::string SDKManager::SDKVersion() { return ChannelPlugin::Current().SdkVersion(); }
std::string SDKManager::showToolBar(ToolBarPlace place) { return ChannelPlugin::Current().ShowToolBar(place); }

void SDKManager::OnSDKInit(const std::string& result) {
  AddResult(result);
  // A result that is not a valid number leaves the id from SDKStart in place.
  if (sdk_) sdk_->SetPlatformId(result);
}

void SDKManager::OnSDKLogin(const std::string& result) {
  AddResult(result);
  if (!sdk_) return;
  const size_t bar = result.find('|');
  // Takes the second field: "ok|10001|abc" has bars at 2 and 8, so five characters from 3 give
  // "10001". Without a second bar the count is huge and substr stops at the end of the text;
  // without any bar the uid stays.
  if (bar != std::string::npos) sdk_->uid = result.substr(bar + 1, result.find('|', bar + 1) - bar - 1);
  sdk_->Login();
}

void SDKManager::OnSDKLogout(const std::string& result) {
  AddResult(result);
  if (sdk_) sdk_->Logout();
}

void SDKManager::OnExitGame(const std::string& result) {
  AddResult(result);
  if (sdk_) sdk_->ExitGame();
}

void SDKManager::OnSDKLoginGame(const std::string& result) { AddResult(result); }
void SDKManager::OnSDKCreateRole(const std::string& result) { AddResult(result); }

void SDKManager::DrawTestDisplay(TestDisplaySurface& surface) {
  static constexpr const char* kLogin = "SDK登录";
  static constexpr const char* kLogout = "SDK登出";
  if (surface.Button({100, 0, 100, 100}, kLogin)) {
    // In test mode SDKLogin replaces this label with "SDKLogin" through AddResult before the text
    // area is drawn; it survives only while bIsTest is off.
    showText_ = kLogin;
    SDKLogin();
  }
  if (surface.Button({200, 0, 100, 100}, kLogout)) {
    showText_ = kLogout;
    SDKLogout();
  }
  surface.TextArea({0, 100, 300, 200}, showText_);
}

void SDKManager::OnGUI(Gui& gui) {
  if (!bIsTest) return;
  GuiTestDisplaySurface surface(gui);
  DrawTestDisplay(surface);
}

}  // namespace kingdoms
