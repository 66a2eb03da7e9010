/*
 * Boots the game from an application package and reports how far the boot got. HostLaunch::Start
 * installs the package as the source of built-in resources, merges its build settings with the
 * command line's addresses into global state, and then creates the UI root and the object carrying
 * GameLaunch. The order matters: the settings are read through the package, and GameLaunch is
 * added once all of this is in place. BootSplit and Outcome only read the launch's state and
 * format it as text.
 */
#include "app/host_launch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "config/build_settings.h"
#include "config/game_config.h"
#include "config/url_setting.h"
#include "launch/game_launch.h"
#include "launch/ui_notice_tip.h"
#include "platform/assets/object_template.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "platform/package/app_package.h"
#include "platform/package/builtin_resources.h"
#include "platform/ui/canvas.h"

namespace kingdoms {
namespace {

// Presses the first button of a dialog the frame after it shows.
class DialogAnswerer : public Component {
 protected:
  void Update() override {
    UINoticeTip* tip = UINoticeTip::Existing();
    // Clearing seen_ while nothing shows gives the next dialog its own frame of display.
    if (tip == nullptr || !tip->IsShowing()) {
      seen_ = false;
      return;
    }
    if (!seen_) {  // let the dialog be seen for one frame
      seen_ = true;
      return;
    }
    // Printed before the press, while the tip still holds the text being answered; the flush gets
    // the line out even when stdout is a buffered pipe.
    std::printf("dialog: %s / %s\n", tip->title().c_str(), tip->content().c_str());
    std::fflush(stdout);
    tip->PressButton(0);
    // If a dialog is still showing at the next update, it counts as new: one update marks it seen,
    // the one after presses.
    seen_ = false;
  }

 private:
  bool seen_ = false;
};

// Prefers the package's UIRoot template. If it is absent or does not instantiate, a bare root is
// built with one canvas layer that sorts by its own order, 100.
GameObject* CreateUiRoot() {
  if (ObjectTemplate* source = BuiltinResources::LoadTemplate("UIRoot")) {
    if (GameObject* root = source->Instantiate()) return root;
  }
  GameObject* root = GameObject::CreateUI("UIRoot");
  root->AddComponent<Canvas>();
  GameObject* layer = GameObject::CreateUI("LuanchLayer");
  layer->transform()->SetParent(root->transform(), false);
  Canvas* canvas = layer->AddComponent<Canvas>();
  canvas->set_overrideSorting(true);
  canvas->set_sortingOrder(100);
  return root;
}

}  // namespace

void AddLaunchOptions(CLI::App& app, LaunchOptions& options) {
  app.add_option("--package", options.package, "the application package to boot (GAME.apk)");
  app.add_option("--startup-url", options.startupUrl, "the content server's start-up address, instead of the build's");
  app.add_option("--login-server", options.loginServer, "the game server address HOST:PORT, instead of the build's");
  app.add_flag("--answer-dialogs", options.answerDialogs, "press the first button of every notice dialog (unattended runs)");
}

// Both error returns come before any game object is created, so a failed start leaves no
// half-built scene.
Result<HostLaunch> HostLaunch::Start(const LaunchOptions& options) {
  std::shared_ptr<const AppPackage> package = AppPackage::Open(options.package);
  if (!package) return Status::Error("cannot open the application package " + options.package);
  BuiltinResources::SetPackage(package);
  AppFolders::SetPackagePath(options.package);
  AppPackage::RegisterJarScheme();

  BuildSettings settings;
  // A package without this resource keeps the default BuildSettings; one whose text does not parse
  // stops the start with the first reported error.
  if (std::optional<std::string> text = BuiltinResources::LoadText(BuildSettings::kResourceName)) {
    std::vector<std::string> errors;
    std::optional<BuildSettings> parsed = BuildSettings::Parse(*text, errors);
    if (!parsed) return Status::Error("the package's build settings cannot be read: " + (errors.empty() ? "" : errors[0]));
    settings = *parsed;
  }
  if (!options.startupUrl.empty()) settings.defaultStartupUrl = options.startupUrl;
  if (!options.loginServer.empty()) settings.defaultLoginServer = options.loginServer;
  // Assigned even when the options are empty, so an override from an earlier start does not
  // linger.
  GameConfig::cdnAddressOverride = options.startupUrl;
  GameConfig::loginAddressOverride = options.loginServer;
  // Published after the overrides are merged and before GameLaunch exists, so readers from then on
  // see the final addresses.
  BuildSettings::Current() = settings;
  URLSetting::InitPaths(AppFolders::PersistentDataPath(), options.package);
  ObjectTemplate::SetAssetResolver(
      [](const std::string& path, const std::string&) { return BuiltinResources::ResolveAsset(path); });

  CreateUiRoot();
  GameObject* boot = GameObject::Create("GameLaunch");
  if (options.answerDialogs) boot->AddComponent<DialogAnswerer>();
  GameLaunch* launch = boot->AddComponent<GameLaunch>();
  HostLaunch host(launch);
  return host;
}

// A missing launch counts as failed, which Outcome relies on when it picks its wording.
bool HostLaunch::failed() const { return launch_ == nullptr || launch_->content().failed(); }

std::string HostLaunch::BootSplit() const {
  // A negative start time means the game has not started, and the result is then empty.
  if (launch_ == nullptr || launch_->gameStartedAt() < 0) return {};
  const auto seconds = [](std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const double total = launch_->gameStartedAt();
  const double transfers = seconds(launch_->content().times().transfers);
  const double unpacking = seconds(launch_->content().times().unpacking);
  const double reads = seconds(launch_->bundleReads());
  // The remainder no measured part accounts for: a total of 10 s with 4 of transfers, 3 of
  // unpacking and 1 of reads leaves 2 s, printed as 20 %. It is held at zero in case the parts add
  // up to more than the total.
  const double other = std::max(0.0, total - transfers - unpacking - reads);
  char line[256];
  std::snprintf(line, sizeof line,
                "boot to game start: %.3f s (transfers %.3f, unpacking %.3f, bundle reads %.3f, other %.3f = %.0f %%)",
                total, transfers, unpacking, reads, other, total > 0 ? 100 * other / total : 0.0);
  return line;
}

std::string HostLaunch::Outcome(std::int64_t frames, double seconds) const {
  const std::string local = GameConfig::localGameVersion ? GameConfig::localGameVersion->resourceVersion() : "none";
  const std::string remote = GameConfig::remoteGameVersion ? GameConfig::remoteGameVersion->resourceVersion() : "none";
  char line[512];
  // Failure is tested first, so a failed boot is reported as held even if isInit() is true; "no
  // login" is what remains when it neither failed nor started. Without a launch, the stage and
  // pack counts read 0.
  std::snprintf(line, sizeof line, "boot: stage %d of 9, local %s, remote %s, packs applied %d, %s, %.1f s, %lld frames",
                launch_ != nullptr ? launch_->stage() : 0, local.c_str(), remote.c_str(),
                launch_ != nullptr ? launch_->content().appliedPacks() : 0,
                failed() ? "held at a failed stage" : (launch_ != nullptr && launch_->isInit() ? "game started" : "no login"),
                seconds, static_cast<long long>(frames));
  return line;
}

}  // namespace kingdoms
