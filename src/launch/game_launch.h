// GameLaunch: the component of the first scene that turns a cold start into a running Lua game.
//
// When created it runs the boot routine, one stage after the other: start and initialise the
// channel SDK, show the launch screen and the notice dialog, read the MAC address and the local
// version; fetch the start-up configuration and the remote version; update the content;
// initialise the asset bundle manager; register the atlas requests and preload seven bundles;
// load the protocol schema; start the Lua host with its script bundle and the hotfix module; ask
// the channel SDK for a login. The game's main module starts at the first successful login, and
// the launch screen goes one second later. A stage that fails shows its dialog (whose button
// quits) and the boot holds there: no later stage runs against a missing address or version.
//
// The component is also the channel SDK's listener: initialisation, privacy, login, logout,
// account switch and exit reach it. The login token goes to SDKValueHandle, never to a log.
//
// The launch screen and the notice dialog are placed under "UIRoot/LuanchLayer" from the
// package's templates "UI/UILaunch" and "UI/UINoticeTip"; CreateLaunchScreen and
// CreateNoticeDialog make them and may be replaced (tests, hosts without a UI).
//
// Thread-safety: main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "launch/launch_content.h"
#include "platform/channel/channel_listener.h"
#include "platform/core/object.h"

namespace kingdoms {

class GameObject;
class WebRequest;

class GameLaunch : public ChannelListener {
 public:
  GameLaunch();
  ~GameLaunch() override;

  // The seven bundles preloaded before the Lua host starts, by asset path.
  static const std::vector<std::string>& preLoadAbNames();

  // Script-visible helpers.
  static void AppQuit() {}
  static std::string MD5Create(const std::string& text);
  void Login() {}
  void showLog(const std::string& title, const std::string& message);

  void StartSDK();
  void InitSDK();
  void SDKLogin();
  void ShowPrivace();
  void StartGame();
  void DestroyUILaunch();
  // The splash screen: "UI/UISplashScreen" placed like the launch templates, its child "Image"
  // fading in over 0.7 s, shown for 2 s, then fading out over 1 s and destroyed. No boot stage
  // starts it.
  Routine ShowSplashScreen();
  GameObject* splashScreenGo() const { return splashScreenGo_.Get(); }

  // Places a template under "UIRoot/LuanchLayer", stretched over it; nullptr when it is missing
  // (logged as "Load launchPrefab err : " + path).
  GameObject* PlaceTemplate(const std::string& path);

  // The channel SDK's reports.
  void onInitSuccess() override;
  void onInitFailed(const ChannelError& error) override;
  void onLoginSuccess(const ChannelLogin& login) override;
  void onSwitchAccountSuccess(const ChannelLogin& login) override;
  void onLoginFailed(const ChannelError& error) override;
  void onLogoutSuccess() override;
  void onExitSuccess() override;
  void onPrivaceRefuse() override;

  LaunchContent& content() { return content_; }
  bool isInit() const { return isInit_; }
  bool isDownloadingPreloads() const { return isDownloadingPreloads_; }
  int finishDownloadPreloadCount() const { return finishDownloadPreloadCount_; }
  // The stage the boot has reached (1 to 8), 9 once it has asked for the login.
  int stage() const { return stage_; }
  // Wall time of the stages that read bundles (the manager's start, the preloads, the protocol
  // schema, the script bundle), and the real time since start-up at which the game started
  // (negative before).
  std::chrono::steady_clock::duration bundleReads() const { return bundleReads_; }
  double gameStartedAt() const { return gameStartedAt_; }

  // Script-visible store of the Lua game (never set natively).
  static inline std::string Openid;
  static inline std::string Key;
  static inline std::string Pfkey;
  static inline int Port = 0;
  std::string CommandLine;
  std::vector<std::string> CommandLineArgs;

 protected:
  void OnCreated() override;
  void Update() override;
  bool TakesFrameSteps() const override { return true; }

  // The launch screen and the notice dialog; the defaults place the package's templates. The
  // launch screen's object, when there is one, goes to `launchScreenObject_` (destroyed one
  // second after the game starts).
  virtual LaunchScreenView* CreateLaunchScreen();
  virtual NoticeTipView* CreateNoticeDialog();
  Handle<GameObject> launchScreenObject_;

 private:
  Routine Boot();
  Routine DownLoadPreLoads();
  void LogSpan(const char* stage, std::chrono::steady_clock::time_point start);
  void NoticeOneButton(const std::string& title, const std::string& text, std::function<void()> button);

  LaunchContent content_;
  NoticeTipView* notice_ = nullptr;
  Handle<GameObject> splashScreenGo_;
  bool isInit_ = false;
  bool isDownloadingPreloads_ = false;
  int finishDownloadPreloadCount_ = 0;
  int stage_ = 0;
  std::chrono::steady_clock::duration bundleReads_{};
  double gameStartedAt_ = -1;
};

}  // namespace kingdoms
