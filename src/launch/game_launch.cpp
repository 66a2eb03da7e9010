/*
 * Drives the start of the game as one coroutine, Boot, while callbacks from the channel SDK and
 * the frame update run beside it. Boot creates the views, hands them to content_ and then checks
 * content_.failed() after the version and update steps, ending early on failure. Its last act is
 * to ask for a login; the answer arrives in onLoginSuccess, which stores the account in
 * SDKValueHandle and starts the game the first time. Update shares content_ and the preload
 * counters with the coroutine and turns them into progress on the launch screen.
 */
#include "launch/game_launch.h"
#include "launch/ui_launch.h"
#include "launch/ui_notice_tip.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "assets/asset_bundle_manager.h"
#include "assets/asset_bundle_utility.h"
#include "config/url_setting.h"
#include "diagnostics/format.h"
#include "diagnostics/logger.h"
#include "diagnostics/utility_game.h"
#include "net/protocol_mgr.h"
#include "platform/android/android_sdk_helper.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/core/rect_transform.h"
#include "platform/core/tween.h"
#include "platform/ui/raw_image.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/device/platform_log.h"
#include "platform/assets/object_template.h"
#include "platform/package/builtin_resources.h"
#include "scripting/lua_manager.h"
#include "scripting/utility_cs_call_lua.h"
#include "sdk/sdk_manager.h"
#include "sdk/sdk_value_handle.h"

namespace kingdoms {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLaunchLayer = "UIRoot/LuanchLayer";

void ErrorLine(const std::string& text) { PlatformLog::Write(LogType::Error, text); }

}  // namespace

// The views are filled in by Boot, since the virtual functions that create them could not reach an
// override from this constructor.
GameLaunch::GameLaunch() : content_(nullptr, nullptr) {}
GameLaunch::~GameLaunch() = default;

// Built on first use and kept for the life of the process, so references to its strings stay valid
// across the waits in DownLoadPreLoads. Its size is also the divisor of the preload progress in
// Update.
const std::vector<std::string>& GameLaunch::preLoadAbNames() {
  static const std::vector<std::string> names = {
      "worldmaptile",       "worldmaptile_terrain",         "UI/MainGame/UIMain.prefab", "fontsnew/wryh.ttf",
      "Atlas/common_new.spriteatlas", "Shader/shader", "UI/Common/UIReconnecting.prefab"};
  return names;
}

std::string GameLaunch::MD5Create(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  // Room for two hex digits and the terminator. A byte of 10 becomes "0a", so the 16 digest bytes
  // always give 32 lower-case characters.
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

void GameLaunch::showLog(const std::string& title, const std::string& message) {
  PlatformLog::Write(LogType::Log, "GameLaunchtitle: " + title + ", message: " + message);
}

void GameLaunch::OnCreated() { StartRoutine(Boot()); }

// A missing template, a missing layer and a failed instantiation log the same text, so that line
// alone does not tell them apart. Callers must handle nullptr.
GameObject* GameLaunch::PlaceTemplate(const std::string& path) {
  ObjectTemplate* source = BuiltinResources::LoadTemplate(path);
  GameObject* layer = GameObject::Find(kLaunchLayer);
  if (source == nullptr || layer == nullptr) {
    Logger::LogError("{0}", "Load launchPrefab err : " + path);
    return nullptr;
  }
  GameObject* instance = source->Instantiate();
  if (instance == nullptr) {
    Logger::LogError("{0}", "Load launchPrefab err : " + path);
    return nullptr;
  }
  // Attached before the layout values are set, because offsets and local position are relative to
  // the parent. Zero offsets make the rectangle fill the area given by its anchors.
  instance->transform()->SetParent(layer->transform(), false);
  if (auto* rect = dynamic_cast<RectTransform*>(instance->transform())) {
    rect->set_offsetMin({0, 0});
    rect->set_offsetMax({0, 0});
  }
  instance->transform()->set_localScale({1, 1, 1});
  instance->transform()->set_localPosition({0, 0, 0});
  return instance;
}

LaunchScreenView* GameLaunch::CreateLaunchScreen() {
  GameObject* instance = PlaceTemplate("UI/UILaunch");
  if (instance == nullptr) return nullptr;
  // Kept so that DestroyUILaunch can remove the object later. An override that does not set the
  // handle keeps its screen object, and only the view is forgotten.
  launchScreenObject_ = Handle<GameObject>(instance);
  UILaunch* screen = instance->AddComponent<UILaunch>();
  // The screen's "not load" button discards a downloaded script bundle, so that the next start
  // loads the scripts of the package.
  screen->ClickAction = [] { UtilityGame::SafeDeleteFile(AppFolders::PersistentDataPath() + "/AssetBundles/lua.assetbundle"); };
  return screen;
}

NoticeTipView* GameLaunch::CreateNoticeDialog() {
  GameObject* instance = PlaceTemplate("UI/UINoticeTip");
  if (instance == nullptr) return nullptr;
  UINoticeTip* notice = UINoticeTip::Instance();
  notice->SetDialogObject(instance);
  return notice;
}

// Has to run before InitSDK, SDKLogin and ShowPrivace: they go through SDKManager::Instance() and
// silently do nothing while it is null. Passing this makes the component the listener for the
// SDK's reports.
void GameLaunch::StartSDK() {
  SDKManager* manager = GameObject::Create("SDKManager")->AddComponent<SDKManager>();
  KeepAcrossSceneLoads(manager->gameObject());
  SDKManager::SetInstance(manager);
  manager->SDKStart(this);
  ErrorLine("============================================>>StartSDK ");
}

void GameLaunch::InitSDK() {
  if (SDKManager* manager = SDKManager::Instance()) manager->SDKInit();
}

void GameLaunch::SDKLogin() {
  if (SDKManager* manager = SDKManager::Instance()) manager->SDKLogin();
}

void GameLaunch::ShowPrivace() {
  if (SDKManager* manager = SDKManager::Instance()) manager->showPrivace();
}

void GameLaunch::StartGame() {
  LuaManager::Instance()->StartGame();
  gameStartedAt_ = Time::realtimeSinceStartup();
  // This object has to outlive a scene change: the delayed call below and the later SDK reports
  // both need it.
  KeepAcrossSceneLoads(gameObject());
  Invoke([this] { DestroyUILaunch(); }, 1.0);
}

// Does nothing without a launch screen. The view is forgotten together with its object because
// Update reads content_.uiLaunch on each call.
void GameLaunch::DestroyUILaunch() {
  if (content_.uiLaunch == nullptr) return;
  if (GameObject* screen = launchScreenObject_.Get()) Destroy(screen);
  content_.ForgetLaunchScreen();
}

Routine GameLaunch::ShowSplashScreen() {
  GameObject* splash = PlaceTemplate("UI/UISplashScreen");
  if (splash == nullptr) co_return;
  splashScreenGo_ = Handle<GameObject>(splash);
  Transform* imageAt = splash->transform()->Find("Image");
  RawImage* image = imageAt != nullptr ? imageAt->gameObject()->GetComponent<RawImage>() : nullptr;
  TweenHandle fadeOut;
  if (image != nullptr) {
    Tweens::Fade(*image, 1.0f, 0.7)->SetEase(Ease::Linear);
    // Created now but paused at once, so that it does not work against the fade-in on the same
    // image. It plays after the two-second wait, of which the fade-in takes the first 0.7 s.
    fadeOut = Tweens::Fade(*image, 0.0f, 1.0);
    fadeOut->Pause().OnComplete([this] {
      if (GameObject* shown = splashScreenGo_.Get()) Destroy(shown);
    });
  }
  co_await WaitForSeconds{2};
  if (fadeOut) fadeOut->Play();
  co_await WaitForSeconds{1};
}

// Without a notice dialog the message is dropped and the button action never runs.
void GameLaunch::NoticeOneButton(const std::string& title, const std::string& text, std::function<void()> button) {
  if (notice_ != nullptr) notice_->ShowOneButtonTip(title, text, "确定", std::move(button));
}

// Uses the steady clock, so a change of the device's date during the boot does not distort the
// times.
void GameLaunch::LogSpan(const char* stage, Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  Logger::Log("{0} use {1}ms", stage, static_cast<std::int64_t>(ms));
}

// stage_ moves on after an awaited step but before its failure check. A failed InitCdnUrlVersion
// therefore leaves it at 2 and a failed InitRemoteVersion at 3, while a failed StartUpdate also
// leaves 3, since its check comes before the next change.
Routine GameLaunch::Boot() {
  stage_ = 1;
  StartSDK();
  InitSDK();
  // Taken after the SDK calls, so the total logged at the end of the boot leaves them out.
  const double t = Time::realtimeSinceStartup();
  Application::SetSleepTimeout(Application::kNeverSleep);
  Application::SetRunInBackground(true);
  LaunchScreenView* screen = CreateLaunchScreen();
  notice_ = CreateNoticeDialog();
  // Must come before the version steps, which report through content_. Either view may be null.
  content_.SetViews(screen, notice_);
  // The lambda reads notice_ when it is asked, not now, so it follows a later change of the
  // member.
  SDKManager::SetExitNoticeLookup([this]() -> ExitNotice* { return notice_; });
  std::string mac = AndroidSDKHelper::GetMacAddress();
  // Drops the colons: "a1:b2:c3" becomes "a1b2c3".
  mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
  URLSetting::macAddress = mac;

  Clock::time_point start = Clock::now();
  content_.InitLocalVersion();
  LogSpan("InitLocalVersion", start);
  if (content_.failed()) co_return;
  start = Clock::now();
  co_await content_.InitCdnUrlVersion();

  stage_ = 2;
  LogSpan("InitCdnUrlVersion", start);
  if (content_.failed()) co_return;
  start = Clock::now();
  co_await content_.InitRemoteVersion();

  stage_ = 3;
  LogSpan("InitRemoteVersion", start);
  if (content_.failed()) co_return;
  co_await content_.StartUpdate();
  if (content_.failed()) co_return;

  stage_ = 4;
  start = Clock::now();
  // A separate copy, because start is reset in stage 7 while bundleReads_ has to count from here.
  const Clock::time_point readsStart = start;
  co_await AssetBundleManager::Instance()->Initialize();

  stage_ = 5;
  // Registered before the preloads, as their list contains a sprite atlas.
  AssetBundleManager::Instance()->SetAtlasRequestCallback();
  co_await DownLoadPreLoads();

  stage_ = 6;
  co_await ProtocolMgr::instance().LoadProtocolFile();

  stage_ = 7;
  start = Clock::now();
  LuaManager* host = LuaManager::Instance();
  const std::string scripts = host->AssetbundleName;
  // Marked resident before loading, because the loader is disposed of before OnInit and
  // StartHotfix run.
  AssetBundleManager::Instance()->SetAssetBundleResident(scripts, true);
  AssetBundleAsyncLoader* loader = AssetBundleManager::Instance()->LoadAssetBundleAsync(scripts, true);
  if (loader != nullptr) {
    const auto loaded = [loader] { return loader->IsDone(); };
    co_await WaitUntil{loaded};
  }

  stage_ = 8;
  // Measured before the Lua host starts, so running its scripts is not counted as reading bundles.
  bundleReads_ = Clock::now() - readsStart;
  if (loader != nullptr) loader->Dispose();
  host->OnInit();
  host->StartHotfix(false);
  // start dates from the beginning of stage 7, so this span includes loading the script bundle as
  // well as the hotfix start.
  LogSpan("LuaManager StartHotfix", start);
  // Comes after the host's initialisation because a successful login leads to StartGame, which
  // uses the Lua host.
  SDKLogin();
  Logger::Log(" {0}", Time::realtimeSinceStartup() - t);
  stage_ = 9;
}

// Loads the bundles one after another, waiting for each before the next begins. The launch screen
// is looked up again at the end, since it may have gone during the waits.
Routine GameLaunch::DownLoadPreLoads() {
  if (content_.uiLaunch != nullptr) {
    content_.uiLaunch->SetCenterText("正在加载资源...");
    content_.uiLaunch->SetProgressActive(true);
  }
  isDownloadingPreloads_ = true;
  finishDownloadPreloadCount_ = 0;
  for (const std::string& path : preLoadAbNames()) {
    const std::optional<std::string> name = AssetBundleUtility::AssetBundlePathToAssetBundleName(path);
    AssetBundleAsyncLoader* loader =
        name ? AssetBundleManager::Instance()->LoadAssetBundleAsync(*name, false) : nullptr;
    if (loader != nullptr) {
      const auto loaded = [loader] { return loader->IsDone(); };
      co_await WaitUntil{loaded};
      loader->Dispose();
    }
    // Also counts a path without a bundle name or loader, so the progress still reaches its end.
    // After three of the seven it stands at 3/7, about 0.43.
    ++finishDownloadPreloadCount_;
  }
  isDownloadingPreloads_ = false;
  if (content_.uiLaunch != nullptr) {
    content_.uiLaunch->SetCenterText("加载完成");
    content_.uiLaunch->SetProgressBarValue(1);
  }
}

// The checks run in order and each may overwrite the bar, so when several are active the last one
// decides what is shown.
void GameLaunch::Update() {
  LaunchScreenView* screen = content_.uiLaunch;
  if (screen == nullptr) return;
  // With an error on the request the bar is left where it was.
  if (content_.downloadingApk && content_.downloadApkRequest && content_.downloadApkRequest->Error().empty()) {
    screen->SetProgressBarValue(content_.downloadApkRequest->DownloadProgress());
  }
  if (content_.downloadingResPack && content_.zipRequest) {
    screen->SetProgressBarValue(content_.zipRequest->DownloadProgress());
  }
  if (isDownloadingPreloads_) {
    // Both counts are converted first; integer division would give 0 until the last bundle.
    screen->SetProgressBarValue(static_cast<float>(finishDownloadPreloadCount_) /
                                static_cast<float>(preLoadAbNames().size()));
  }
  // The back key is only handled on Android; the desktop host has none.
}

// Leads to the privacy prompt, not to a login; Boot asks for that itself once the Lua host is
// ready.
void GameLaunch::onInitSuccess() {
  showLog("onInitSuccess", "");
  ShowPrivace();
}

void GameLaunch::onInitFailed(const ChannelError& error) {
  showLog("onInitFailed", "msg: " + error.msg);
  NoticeOneButton("出错", "SDK初始化失败！", [] { Application::Quit(); });
}

void GameLaunch::onLoginSuccess(const ChannelLogin& login) {
  showLog("onLoginSuccess", "name: " + login.userName + ", msg: " + login.msg);
  showLog("SDK回调 ", " 登录成功 ,  , Name:" + login.userId);
  // Stored before StartGame, so the values of this login are in place when the game's scripts
  // start.
  SDKValueHandle::uname = login.userId;
  SDKValueHandle::uid = login.userId;
  SDKValueHandle::token = login.userToken;
  // Only the first login starts the game. Later ones, such as the login requested after a logout,
  // just refresh the stored values.
  if (!isInit_) {
    isInit_ = true;
    StartGame();
  }
}

void GameLaunch::onSwitchAccountSuccess(const ChannelLogin& login) {
  showLog("onSwitchAccountSuccess", "");
  LuaManager* host = LuaManager::Existing();
  // Before the game has started the report is ignored altogether, and the stored account stays as
  // it was.
  if (host == nullptr || !host->HasGameStart) return;
  SDKValueHandle::uname = login.userId;
  SDKValueHandle::uid = login.userId;
  SDKValueHandle::token = login.userToken;
  UtilityCSCallLua::SDKLogoutRpCallback(5);
}

void GameLaunch::onLoginFailed(const ChannelError& error) {
  showLog("onLoginFailed", "msg: " + error.msg);
  // The button asks for a login again, so repeated failures bring the dialog back until one
  // succeeds.
  NoticeOneButton("提示", "登录失败！", [this] { SDKLogin(); });
}

void GameLaunch::onLogoutSuccess() {
  showLog("onLogoutSuccess", "");
  AndroidSDKHelper::AndroidLogcat("SDK回调 : 注销账号成功");
  // Requests the new login first and then tells the scripts, which are called only if the game is
  // already running.
  SDKLogin();
  LuaManager* host = LuaManager::Existing();
  if (host != nullptr && host->HasGameStart) UtilityCSCallLua::SDKLogoutRpCallback(21);
}

void GameLaunch::onExitSuccess() {
  showLog("onExitSuccess", "");
  // Both the manager and its sdk() may be null, in which case the report is only logged.
  if (SDKManager* manager = SDKManager::Instance(); manager != nullptr && manager->sdk() != nullptr) {
    manager->sdk()->exitGame();
  }
}

void GameLaunch::onPrivaceRefuse() { Application::Quit(); }

}  // namespace kingdoms
