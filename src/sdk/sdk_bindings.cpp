/*
 * Publishes the SDK, channel and Android listener classes to Lua, so that scripts can start the
 * SDK, log in, read its answers and feed results back. RegisterSdkBindings runs three registration
 * steps on one environment, and each builds its class tables from functions passed as template
 * arguments. Small free functions stand between Lua and the members that are plain data, take
 * callbacks or hand over ownership. These adapters keep no state: the values live in static fields
 * of SDKValueHandle and SDKManager or in the manager objects. A C++ rename breaks the build here,
 * but the quoted Lua names must be kept in step by hand.
 */
#include "sdk/sdk_bindings.h"

#include <functional>
#include <string>

#include "platform/lua/component_types.h"
#include "platform/lua/engine_bindings.h"
#include "platform/lua/lua_class.h"
#include "sdk/android_sdk_listener.h"
#include "sdk/channel_manager.h"
#include "sdk/sdk_manager.h"
#include "sdk/sdk_value_handle.h"

namespace kingdoms {
namespace {

// The field's address is a template argument, so each field gets its own function with no captured
// state, as StaticProperty needs. Only a static std::string fits; the address of an ordinary
// member has another type.
template <std::string* Value>
std::string GetText() {
  // Returns a copy, so a text already handed out does not change when the field is written later.
  return *Value;
}
template <std::string* Value>
void SetText(const std::string& text) {
  *Value = text;
}

// Binds one static text for reading and writing. With &SDKValueHandle::pid and "pid", a script
// reads and overwrites the same string in which SDKForAndroid::Getpid stores its answer.
template <std::string* Value>
void AddTextProperty(LuaClass<SDKValueHandle>& cls, const char* name) {
  cls.StaticProperty<&GetText<Value>, &SetText<Value>>(name);
}

// Null while there is no manager, which a script sees as nil.
SDKManager* TheSdkManager() { return SDKManager::Instance(); }
bool GetIsTest() { return SDKManager::bIsTest; }
void SetIsTest(bool value) { SDKManager::bIsTest = value; }
std::string ShowText(SDKManager& manager) { return manager.m_showText(); }

// Hands out the bare pointer; no ownership passes to the script.
ChannelManager* TheChannelManager() { return ChannelManager::instance().get(); }

void InitChannel(ChannelManager& manager, const std::string& name) { manager.Init(name); }
// Takes the callback by value and moves it on, so nothing here may use it after the call. The
// download and install wrappers below do the same.
void InitSdk(ChannelManager& manager, std::function<void()> callback) { manager.InitSDK(std::move(callback)); }
void StartDownload(ChannelManager& manager, const std::string& url, std::function<void()> succeed,
                   std::function<void()> fail, std::function<void(int)> progress, const std::string& saveName) {
  manager.StartDownloadGame(url, std::move(succeed), std::move(fail), std::move(progress), saveName);
}
void InstallGame(ChannelManager& manager, std::function<void()> succeed, std::function<void()> fail) {
  manager.InstallGame(std::move(succeed), std::move(fail));
}
// Passes ownership on to Lua. Without release() the temporary smart pointer would destroy the new
// channel at the end of the statement, leaving the script a dangling pointer. When no channel is
// created the pointer is null and the script gets nil.
LuaOwned<BaseChannel> CreateChannel(ChannelManager& manager, const std::string& name) {
  return {manager.CreateChannel(name).release()};
}

// The counterpart of GetText for ordinary members: the pointer to member picks the field and the
// manager argument supplies the object, so the four version texts share one pair of templates.
template <std::string ChannelManager::*Member>
std::string GetMember(ChannelManager& manager) {
  return manager.*Member;
}
template <std::string ChannelManager::*Member>
void SetMember(ChannelManager& manager, const std::string& text) {
  manager.*Member = text;
}

// Registered without a setter below, so scripts can read the channel name but not assign it.
std::string ChannelNameOf(ChannelManager& manager) { return manager.channelName(); }

// RequirePlayer comes first, so without a player the script gets a Lua error and Instance() is not
// reached. TheSdkManager differs: it makes no such check and answers nil.
AndroidSDKListener* TheListener() {
  RequirePlayer();
  return AndroidSDKListener::Instance();
}

void RegisterValueHandle(LuaEnv& env) {
  LuaClass<SDKValueHandle> cls(env, "SDKValueHandle");
  AddTextProperty<&SDKValueHandle::uid>(cls, "uid");
  AddTextProperty<&SDKValueHandle::uname>(cls, "uname");
  AddTextProperty<&SDKValueHandle::token>(cls, "token");
  AddTextProperty<&SDKValueHandle::pid>(cls, "pid");
  AddTextProperty<&SDKValueHandle::gameId>(cls, "gameId");
  AddTextProperty<&SDKValueHandle::channelkey>(cls, "channelkey");
  AddTextProperty<&SDKValueHandle::deepchannel>(cls, "deepchannel");
  AddTextProperty<&SDKValueHandle::channelId>(cls, "channelId");
  AddTextProperty<&SDKValueHandle::appId>(cls, "appId");
  AddTextProperty<&SDKValueHandle::extra>(cls, "extra");
  AddTextProperty<&SDKValueHandle::pfkey>(cls, "pfkey");
  cls.Static<&SDKValueHandle::onLogin>("onLogin")
      .Static<&SDKValueHandle::onLogout>("onLogout")
      .Static<&SDKValueHandle::onGetOuniKey>("onGetOuniKey")
      .Static<&SDKValueHandle::onUpdateRoleInfo>("onUpdateRoleInfo")
      .Static<&SDKValueHandle::onExit>("onExit");
}

void RegisterSdkManager(LuaEnv& env) {
  LuaClass<ChannelListener>(env, "ChannelListener").Base<Component>();
  // These numbers are what a script passes to showToolBar, from 1 for TopLeft to 6 for
  // BottomRight. They are written out rather than taken from the C++ enum, so a change there must
  // be repeated here.
  LuaEnum(env, "ToolBarPlace")
      .Value("TopLeft", 1)
      .Value("TopRight", 2)
      .Value("MiddleLeft", 3)
      .Value("MiddleRight", 4)
      .Value("BottomLeft", 5)
      .Value("BottomRight", 6);
  // Instance and m_showText have only getters and are read-only to scripts, while bIsTest also has
  // a setter. The OnSDK... methods are bound like the others, so a script can deliver an SDK
  // result itself.
  LuaClass<SDKManager>(env, "SDKManager")
      .Base<Component>()
      .StaticProperty<&TheSdkManager>("Instance")
      .StaticProperty<&GetIsTest, &SetIsTest>("bIsTest")
      .Method<&SDKManager::SDKStart>("SDKStart")
      .Method<&SDKManager::showPrivace>("showPrivace")
      .Method<&SDKManager::SDKInit>("SDKInit")
      .Method<&SDKManager::SDKLogin>("SDKLogin")
      .Method<&SDKManager::SDKLogout>("SDKLogout")
      .Method<&SDKManager::SDKLoginGame>("SDKLoginGame")
      .Method<&SDKManager::SDKUpdateRole>("SDKUpdateRole")
      .Method<&SDKManager::GetOuniKey>("GetOuniKey")
      .Method<&SDKManager::GetPlatformId>("GetPlatformId")
      .Method<&SDKManager::GetUID>("GetUID")
      .Method<&SDKManager::userId>("userId")
      .Method<&SDKManager::getDeviceId>("getDeviceId")
      .Method<&SDKManager::channelName>("channelName")
      .Method<&SDKManager::channelVersion>("channelVersion")
      .Method<&SDKManager::channelType>("channelType")
      .Method<&SDKManager::SDKVersion>("SDKVersion")
      .Method<&SDKManager::showToolBar>("showToolBar")
      .Method<&SDKManager::OnSDKInit>("OnSDKInit")
      .Method<&SDKManager::OnSDKLogin>("OnSDKLogin")
      .Method<&SDKManager::OnSDKLogout>("OnSDKLogout")
      .Method<&SDKManager::OnExitGame>("OnExitGame")
      .Method<&SDKManager::OnSDKLoginGame>("OnSDKLoginGame")
      .Method<&SDKManager::OnSDKCreateRole>("OnSDKCreateRole")
      .Method<&SDKManager::AddResult>("AddResult")
      .Property<&ShowText>("m_showText");
  // The component type is registered apart from the class table, under the same name; a rename has
  // to change both strings.
  RegisterComponentType<SDKManager>("SDKManager");
}

void RegisterChannel(LuaEnv& env) {
  // The number comes from the C++ enum by a cast, so unlike ToolBarPlace it follows a change
  // there.
  LuaEnum(env, "ChannelType").Value("Test", static_cast<lua_Integer>(ChannelType::Test));
  LuaClass<BaseChannel>(env, "BaseChannel")
      .Method<&BaseChannel::Init>("Init")
      .Method<&BaseChannel::DataTrackInit>("DataTrackInit")
      .Method<&BaseChannel::GetCompanyName>("GetCompanyName")
      .Method<&BaseChannel::GetBundleID>("GetBundleID")
      .Method<&BaseChannel::GetProductName>("GetProductName")
      .Method<&BaseChannel::IsInternalChannel>("IsInternalChannel")
      .Method<&BaseChannel::IsGooglePlay>("IsGooglePlay")
      .Method<&BaseChannel::InstallApk>("InstallApk")
      .Method<&BaseChannel::Login>("Login")
      .Method<&BaseChannel::Logout>("Logout");
  // Init, CreateChannel, InitSDK, StartDownloadGame and InstallGame go through the free functions
  // above; the remaining methods bind the members directly.
  LuaClass<ChannelManager>(env, "ChannelManager")
      .StaticProperty<&TheChannelManager>("instance")
      .Method<&InitChannel>("Init")
      .Method<&CreateChannel>("CreateChannel")
      .Method<&ChannelManager::IsInternalVersion>("IsInternalVersion")
      .Method<&ChannelManager::GetProductName>("GetProductName")
      .Method<&ChannelManager::IsGooglePlay>("IsGooglePlay")
      .Method<&InitSdk>("InitSDK")
      .Method<&ChannelManager::OnInitSDKCompleted>("OnInitSDKCompleted")
      .Method<&StartDownload>("StartDownloadGame")
      .Method<&InstallGame>("InstallGame")
      .Method<&ChannelManager::OnDownloadGameProgressValueChange>("OnDownloadGameProgressValueChange")
      .Method<&ChannelManager::OnDownloadGameFinished>("OnDownloadGameFinished")
      .Method<&ChannelManager::OnInstallGameFinished>("OnInstallGameFinished")
      .Method<&ChannelManager::OnLogin>("OnLogin")
      .Method<&ChannelManager::OnLoginOut>("OnLoginOut")
      .Method<&ChannelManager::Dispose>("Dispose")
      .Property<&ChannelNameOf>("channelName")
      .Property<&GetMember<&ChannelManager::noticeVersion>, &SetMember<&ChannelManager::noticeVersion>>("noticeVersion")
      .Property<&GetMember<&ChannelManager::resVersion>, &SetMember<&ChannelManager::resVersion>>("resVersion")
      .Property<&GetMember<&ChannelManager::appVersion>, &SetMember<&ChannelManager::appVersion>>("appVersion")
      .Property<&GetMember<&ChannelManager::svnVersion>, &SetMember<&ChannelManager::svnVersion>>("svnVersion");
  LuaClass<AndroidSDKListener>(env, "AndroidSDKListener")
      .Base<Component>()
      .StaticProperty<&TheListener>("Instance")
      .Method<&AndroidSDKListener::InitCallback>("InitCallback")
      .Method<&AndroidSDKListener::DownloadGameCallback>("DownloadGameCallback")
      .Method<&AndroidSDKListener::DownloadGameProgressValueChangeCallback>("DownloadGameProgressValueChangeCallback")
      .Method<&AndroidSDKListener::InstallApkCallback>("InstallApkCallback")
      .Method<&AndroidSDKListener::LoginCallback>("LoginCallback")
      .Method<&AndroidSDKListener::LogoutCallback>("LogoutCallback");
  RegisterComponentType<AndroidSDKListener>("AndroidSDKListener", false);
}

}  // namespace

void RegisterSdkBindings(LuaEnv& env) {
  // A disposed environment gets no registrations at all, and the caller is not told.
  if (env.IsDisposed()) return;
  RegisterValueHandle(env);
  RegisterSdkManager(env);
  RegisterChannel(env);
}

}  // namespace kingdoms
