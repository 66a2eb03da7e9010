// kingdoms: the client host. For now it opens the first scene with the diagnostic overlay, runs
// the frame loop in real time and prints what the overlay shows once per second; it can show the
// frames in a window or write one as a picture (app/host_display.h).
// Exit status: 0 after a normal end (the run time is up, the application quit, or SIGINT or
// SIGTERM asked it to quit), 1 when no data folder is known, 2 when the command line is wrong
// (including channel options that cannot be applied, screen options that describe no screen and
// a window that cannot be opened), 3 when the screenshot cannot be written.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/client_script_surfaces.h"
#include "app/host_display.h"
#include "app/host_launch.h"
#include "diagnostics/logger.h"
#include "diagnostics/logger_helper.h"
#include "diagnostics/show_fps.h"
#include "platform/assets/component_registry.h"
#include "platform/core/gui.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_template_readers.h"
#include "scripting/lua_manager.h"
#include "sdk/channel_host_options.h"
#include "sdk/host_login.h"

namespace kingdoms {
namespace {

constexpr int kNoDataFolder = 1;
constexpr int kUsage = 2;
constexpr int kNoScreenshot = 3;
constexpr int kBootFailed = 4;

struct HostOptions {
  std::string dataDir = AppFolders::DefaultPersistentDataPath("kingdoms");
  double seconds = 3;
  int targetFrameRate = 60;
  ChannelHostOptions channel;
  DisplayOptions display;
  LaunchOptions launch;
  bool overlay = false;
};

volatile std::sig_atomic_t g_quitSignal = 0;

void OnQuitSignal(int signal) { g_quitSignal = signal; }

// Turns SIGINT and SIGTERM into the application's own quit request, so that the frame loop ends
// the way a quitting game ends it (the log is written, objects are torn down).
class QuitOnSignal : public Component {
 protected:
  void Update() override {
    if (g_quitSignal != 0 && !Application::IsQuitRequested()) {
      Logger::Log("kingdoms host quits on signal {0}", static_cast<int>(g_quitSignal));
      Application::Quit();
    }
  }
};

// Prints the overlay's labels once per second of real time.
class OverlayPrinter : public Component {
 protected:
  void LateUpdate() override {
    if (Time::realtimeSinceStartup() < nextPrint_) return;
    nextPrint_ = Time::realtimeSinceStartup() + 1.0;
    std::string line;
    for (const GuiLabel& label : Player::Current().gui().labels()) line += (line.empty() ? "" : "  ") + label.text;
    if (!line.empty()) std::printf("overlay: %s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  double nextPrint_ = 1.0;
};

int RunHost(const HostOptions& options) {
  if (options.dataDir.empty()) {
    std::fprintf(stderr, "kingdoms: no home folder is known for this user; name the data folder with --data-dir\n");
    return kNoDataFolder;
  }
  struct sigaction quit {};
  quit.sa_handler = &OnQuitSignal;
  sigemptyset(&quit.sa_mask);
  sigaction(SIGINT, &quit, nullptr);
  sigaction(SIGTERM, &quit, nullptr);

  // The script surfaces of the folders above the Lua layer, for every environment the host makes.
  LuaManager::SetScriptSurfaces(ClientScriptSurfaces());
  if (const Status channel = ApplyChannelHostOptions(options.channel, std::getenv(kChannelTokenVariable),
                                                     ChannelPlugin::Current().settings());
      !channel) {
    std::fprintf(stderr, "%s\n", channel.message().c_str());
    return kUsage;
  }
  AppFolders::SetPersistentDataPath(options.dataDir);
  RegisterUiTemplateReaders(ComponentRegistry::Default());
  Player player;
  UiSystem ui(player);
  LoggerHelper* log = LoggerHelper::Instance();
  log->Startup();
  Logger::Log("kingdoms host started, data folder {0}", options.dataDir);
  GameObject* host = GameObject::Create("Host");
  host->AddComponent<QuitOnSignal>();
  // The diagnostic overlay: always without a game; with one, on request (it draws over the game).
  if (options.launch.package.empty() || options.overlay) {
    GameObject* overlay = GameObject::Create("ShowFPS");
    overlay->AddComponent<ShowFPS>();
    overlay->AddComponent<OverlayPrinter>();
  }
  // With a package the launch boots the game and hears the channel; without one the host logs in
  // through the channel itself, so that the login can be tried alone.
  std::optional<HostLaunch> launch;
  if (!options.launch.package.empty()) {
    Result<HostLaunch> started = HostLaunch::Start(options.launch);
    if (!started.ok()) {
      std::fprintf(stderr, "kingdoms: %s\n", started.error().c_str());
      return kUsage;
    }
    launch = std::move(*started);
  } else {
    GameObject::Create("Login")->AddComponent<HostLogin>([](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
  }
  auto display = HostDisplay::Open(options.display, player);
  if (!display.ok()) {
    std::fprintf(stderr, "kingdoms: %s\n", display.error().c_str());
    return kUsage;
  }
  if (display.value()->takesScreenshot()) {
    const Status written = display.value()->RunScreenshot(player);
    if (!written.ok()) std::fprintf(stderr, "kingdoms: %s\n", written.message().c_str());
    log->WriteWaitingRecords();
    return written.ok() ? 0 : kNoScreenshot;
  }
  const int64_t frames = player.Run({.targetFrameRate = options.targetFrameRate, .maxSeconds = options.seconds,
                                     .stopWhen = {}});
  Logger::Log("kingdoms host ends after {0} frames", frames);
  log->WriteWaitingRecords();
  std::printf("ran %lld frames in %.1f s\n", static_cast<long long>(frames), Time::realtimeSinceStartup());
  if (launch) {
    std::printf("%s\n", launch->Outcome(frames, Time::realtimeSinceStartup()).c_str());
    if (const std::string split = launch->BootSplit(); !split.empty()) std::printf("%s\n", split.c_str());
    if (launch->failed()) return kBootFailed;
  }
  return 0;
}

CLI::Validator NotNegative() {
  return CLI::Validator(
      [](std::string& value) {
        double number = 0;
        return CLI::detail::lexical_cast(value, number) && number >= 0 ? std::string() : "must be 0 or more";
      },
      "NOT NEGATIVE");
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::HostOptions options;
  CLI::App app{"kingdoms: the client host"};
  app.set_version_flag("--version", std::string("kingdoms ") + KINGDOMS_VERSION);
  app.option_defaults()->always_capture_default();
  app.add_option("--data-dir", options.dataDir, "the persistent data folder")
      ->check(CLI::Validator([](std::string& value) { return value.empty() ? std::string("the path is empty") : ""; },
                             "PATH"));
  app.add_option("--seconds", options.seconds, "how long to run in seconds (0: until quit)")
      ->check(kingdoms::NotNegative());
  app.add_option("--fps", options.targetFrameRate, "target frame rate (0: unlimited)")->check(kingdoms::NotNegative());
  app.add_option("--channel-user", options.channel.user, "the channel user that logs in, ID:NAME");
  app.add_option("--channel-token-file", options.channel.tokenFile,
                 "a file whose first line is the login token (else $KINGDOMS_CHANNEL_TOKEN)");
  app.add_option("--channel-fail", options.channel.failSteps,
                 "a channel step that fails: init, privacy, login, logout, switch, exit");
  app.add_option("--channel-refuse", options.channel.refuseSteps,
                 "a channel step the user refuses: privacy, login, exit");
  kingdoms::AddDisplayOptions(app, options.display);
  kingdoms::AddLaunchOptions(app, options.launch);
  app.add_flag("--overlay", options.overlay, "show the diagnostic overlay over a game booted with --package");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kingdoms::kUsage;
  }
  // A window stays until it is closed unless a run time is given.
  if (options.display.window && app.count("--seconds") == 0) options.seconds = 0;
  if (const kingdoms::Status screen = kingdoms::ApplyScreenOptions(options.display); !screen.ok()) {
    std::fprintf(stderr, "%s\n", screen.message().c_str());
    return kingdoms::kUsage;
  }
  return kingdoms::RunHost(options);
}
