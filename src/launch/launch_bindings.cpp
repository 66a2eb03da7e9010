/*
 * Publishes the launch subsystem to Lua by adding classes and enums to the environment it is
 * given. The small functions ahead of the registration turn C++ shapes into ones a script can use:
 * failed results become exceptions, static variables become getter and setter pairs, and version
 * records become copies that the script owns. RegisterLaunchBindings names them as template
 * arguments, so the bindings hold no values of their own and a read goes to the current C++ state.
 */
#include "launch/launch_bindings.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "config/game_config.h"
#include "config/game_version.h"
#include "config/url_setting.h"
#include "download/simple_http.h"
#include "launch/game_launch.h"
#include "launch/ui_notice_tip.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_glue.h"

namespace kingdoms {
namespace {

bool IsLess(const std::string& older, const std::string& newer) {
  Result<bool> less = GameVersion::IsLess(older, newer);
  if (!less.ok()) throw std::runtime_error(less.error());
  return *less;
}

// A copy for the script, or nil: the record itself may be replaced while a script holds it.
std::optional<LuaOwned<GameVersion>> CopyOf(const std::optional<GameVersion>& version) {
  if (!version) return std::nullopt;
  // LuaOwned takes over the new object, so nothing here deletes it. A script that changes its copy
  // leaves GameConfig as it was, and reading the property again makes a fresh copy.
  return LuaOwned<GameVersion>{new GameVersion(*version)};
}
std::optional<LuaOwned<GameVersion>> LocalVersion() { return CopyOf(GameConfig::localGameVersion); }
std::optional<LuaOwned<GameVersion>> RemoteVersion() { return CopyOf(GameConfig::remoteGameVersion); }
std::uint32_t ExtendPackageInstall() { return GameConfig::extendPackageInstall; }
// Overwrites the whole mask at once; for a single package id scripts have
// SetExtendsPackageInstall.
void SetExtendPackageInstall(std::uint32_t mask) { GameConfig::extendPackageInstall = mask; }

void SetProgramVersion(GameVersion& version, std::string value) { version.setProgramVersion(std::move(value)); }
void SetResourceVersion(GameVersion& version, std::string value) { version.setResourceVersion(std::move(value)); }

// Read and write accessors of one URLSetting member.
template <std::string* Member>
const std::string& Get() {
  // The string's address is the template argument, so each setting gets a plain function of its
  // own. The returned reference stays valid because the settings are static.
  return *Member;
}
template <std::string* Member>
void Set(std::string value) {
  *Member = std::move(value);
}

template <auto Member>
decltype(auto) GetStatic() {
  // decltype(auto) makes the result a reference to the static itself, so one template serves both
  // the strings and the int port without copying here.
  return (*Member);
}
// V has to be named at registration, because taking a function's address leaves nothing to deduce
// it from; Port uses int and the other three std::string.
template <auto Member, class V>
void SetStatic(V value) {
  *Member = std::move(value);
}

// The whole body of a finished web answer as text (the answer is a copy; nothing stays open).
std::string GetResponseString(const HttpAnswer& response) { return response.text; }

// Asked for at each read, so a script does not get a pointer kept from the time of registration.
UINoticeTip* Notice() { return UINoticeTip::Instance(); }
int LastClickIndex() { return UINoticeTip::LastClickIndex; }
GameObject* DialogObject(UINoticeTip& tip) { return tip.DialogObject(); }
void SetDialogObject(UINoticeTip& tip, GameObject* dialog) { tip.SetDialogObject(dialog); }
// A script's callbacks: nil gives none.
UINoticeTip::Callback CallbackOf(const std::function<void()>& function) { return function; }
void ShowOne(UINoticeTip& tip, const std::string& title, const std::string& content, const std::string& text,
             std::function<void()> callback) {
  // A nil from the script arrives as an empty std::function and is passed on still empty; calling
  // an empty one would throw.
  tip.ShowOneButtonTip(title, content, text, CallbackOf(callback));
}
void ShowTwo(UINoticeTip& tip, const std::string& title, const std::string& content, const std::string& text1,
             const std::string& text2, std::function<void()> callback1, std::function<void()> callback2) {
  tip.ShowTwoButtonTip(title, content, text1, text2, callback1, callback2);
}
void ShowThree(UINoticeTip& tip, const std::string& title, const std::string& content, const std::string& text1,
               const std::string& text2, const std::string& text3, std::function<void()> callback1,
               std::function<void()> callback2, std::function<void()> callback3) {
  tip.ShowThreeButtonTip(title, content, text1, text2, text3, callback1, callback2, callback3);
}

}  // namespace

// A nullptr in the setter's place makes a property read-only for scripts. The quoted names are the
// script interface: a C++ member can be renamed freely, but changing a quoted name breaks the
// scripts that use it.
void RegisterLaunchBindings(LuaEnv& env) {
  LuaClass<GameLaunch>(env, "GameLaunch")
      .Base<Component>()
      .Static<&GameLaunch::AppQuit>("AppQuit")
      .Static<&GameLaunch::MD5Create>("MD5Create")
      .Static<&GetResponseString>("GetResponseString")
      .Method<&GameLaunch::Login>("Login")
      .Method<&GameLaunch::showLog>("showLog")
      .Field<&GameLaunch::CommandLine>("CommandLine")
      .Field<&GameLaunch::CommandLineArgs>("CommandLineArgs")
      .StaticProperty<&GetStatic<&GameLaunch::Openid>, &SetStatic<&GameLaunch::Openid, std::string>>("Openid")
      .StaticProperty<&GetStatic<&GameLaunch::Key>, &SetStatic<&GameLaunch::Key, std::string>>("Key")
      .StaticProperty<&GetStatic<&GameLaunch::Pfkey>, &SetStatic<&GameLaunch::Pfkey, std::string>>("Pfkey")
      .StaticProperty<&GetStatic<&GameLaunch::Port>, &SetStatic<&GameLaunch::Port, int>>("Port");

  LuaClass<UINoticeTip>(env, "UINoticeTip")
      .Base<Component>()
      .StaticProperty<&Notice, nullptr>("Instance")
      .StaticProperty<&LastClickIndex, nullptr>("LastClickIndex")
      .Property<&UINoticeTip::IsShowing, nullptr>("IsShowing")
      .Property<&DialogObject, &SetDialogObject>("DialogObject")
      .Property<&UINoticeTip::progress, nullptr>("progress")
      .Property<&UINoticeTip::isDone, nullptr>("isDone")
      .Method<&ShowOne>("ShowOneButtonTip")
      .Method<&ShowTwo>("ShowTwoButtonTip")
      .Method<&ShowThree>("ShowThreeButtonTip")
      .Method<&UINoticeTip::HideTip>("HideTip")
      .Method<&UINoticeTip::OnDispose>("OnDispose");

  // The numbers are written out here and have to match the C++ enumerators, because scripts
  // compare the versionType and networkType fields with them.
  LuaEnum(env, "GameVersionType").Value("dev", 0).Value("beta", 1).Value("stable", 2);
  LuaEnum(env, "NetworkType").Value("local", 0).Value("global", 1);
  // The two versions go through their setters, while the other members are plain fields that a
  // script writes directly.
  LuaClass<GameVersion>(env, "GameVersion")
      .Property<&GameVersion::programVersion, &SetProgramVersion>("programVersion")
      .Property<&GameVersion::resourceVersion, &SetResourceVersion>("resourceVersion")
      .Field<&GameVersion::versionType>("versionType")
      .Field<&GameVersion::networkType>("networkType")
      .Field<&GameVersion::assetBundleCount>("assetBundleCount")
      .Field<&GameVersion::channelId>("channelId")
      .Field<&GameVersion::platformId>("platformId")
      .Field<&GameVersion::loginAddress>("loginAddress")
      .Field<&GameVersion::cdnAddress>("cdnAddress")
      .Method<&GameVersion::GetProgramVersionString>("GetProgramVersionString")
      .Method<&GameVersion::GetResourceVersionString>("GetResourceVersionString")
      .Static<&GameVersion::ParseVersionToString>("ParseVersionToString")
      .Static<&IsLess>("IsLess");

  // GameConfig is used here just through its static members, so an empty type gives LuaClass
  // something to register.
  struct GameConfigTag {};
  // Values such as channelId and loginAddress are functions called on each read, so they follow
  // the local record: channelId gives "nb" while there is no record and "qd" once a record with
  // that channel is set.
  LuaClass<GameConfigTag>(env, "GameConfig")
      .StaticProperty<&LocalVersion, nullptr>("localGameVersion")
      .StaticProperty<&RemoteVersion, nullptr>("remoteGameVersion")
      .StaticProperty<&ExtendPackageInstall, &SetExtendPackageInstall>("extendPackageInstall")
      .StaticProperty<&GameConfig::versionType, nullptr>("versionType")
      .StaticProperty<&GameConfig::networkType, nullptr>("networkType")
      .StaticProperty<&GameConfig::assetBundleCount, nullptr>("assetBundleCount")
      .StaticProperty<&GameConfig::channelId, nullptr>("channelId")
      .StaticProperty<&GameConfig::platformId, nullptr>("platformId")
      .StaticProperty<&GameConfig::loginAddress, nullptr>("loginAddress")
      .StaticProperty<&GameConfig::cdnAddress, nullptr>("cdnAddress")
      .Static<&GameConfig::IsExtendPackageInstall>("IsExtendPackageInstall")
      .Static<&GameConfig::SetExtendsPackageInstall>("SetExtendsPackageInstall");

  struct URLSettingTag {};
  LuaClass<URLSettingTag>(env, "URLSetting")
      .StaticProperty<&Get<&URLSetting::REPORT_ERROR_URL>, &Set<&URLSetting::REPORT_ERROR_URL>>("REPORT_ERROR_URL")
      .StaticProperty<&Get<&URLSetting::SERVER_RESOURCE_URL>, &Set<&URLSetting::SERVER_RESOURCE_URL>>(
          "SERVER_RESOURCE_URL")
      .StaticProperty<&Get<&URLSetting::OLD_ASSETBUNDLE_URL>, &Set<&URLSetting::OLD_ASSETBUNDLE_URL>>(
          "OLD_ASSETBUNDLE_URL")
      .StaticProperty<&Get<&URLSetting::ASSETBUNDLE_URL>, &Set<&URLSetting::ASSETBUNDLE_URL>>("ASSETBUNDLE_URL")
      .StaticProperty<&Get<&URLSetting::VERSION_URL>, &Set<&URLSetting::VERSION_URL>>("VERSION_URL")
      .StaticProperty<&Get<&URLSetting::LOGIN_URL>, &Set<&URLSetting::LOGIN_URL>>("LOGIN_URL")
      .StaticProperty<&Get<&URLSetting::SERVER_LIST_URL>, &Set<&URLSetting::SERVER_LIST_URL>>("SERVER_LIST_URL")
      .StaticProperty<&Get<&URLSetting::NOTICE_URL>, &Set<&URLSetting::NOTICE_URL>>("NOTICE_URL")
      .StaticProperty<&Get<&URLSetting::macAddress>, &Set<&URLSetting::macAddress>>("macAddress")
      .StaticProperty<&URLSetting::START_UP_URL, nullptr>("START_UP_URL")
      .StaticProperty<&URLSetting::APK_DOWNLOAD_URL, nullptr>("APK_DOWNLOAD_URL");
}

}  // namespace kingdoms
