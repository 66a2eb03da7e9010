// kingdoms: the client host. For now it opens the first scene with the diagnostic overlay, runs
// the frame loop in real time and prints what the overlay shows once per second.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>

#include "diagnostics/logger.h"
#include "diagnostics/logger_helper.h"
#include "diagnostics/show_fps.h"
#include "net/net_bindings.h"
#include "platform/core/gui.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "scripting/lua_manager.h"
#include "sdk/channel_host_options.h"
#include "sdk/host_login.h"
#include "sdk/sdk_bindings.h"

namespace kingdoms {
namespace {

struct HostOptions {
  std::string dataDir = AppFolders::DefaultPersistentDataPath("kingdoms");
  double seconds = 3;
  int targetFrameRate = 60;
  ChannelHostOptions channel;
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
  // The script surfaces of the subsystems above the Lua host, for every environment it makes.
  LuaManager::AddBindings(&RegisterNetBindings);
  LuaManager::AddBindings(&RegisterSdkBindings);
  if (const Status channel = ApplyChannelHostOptions(options.channel, std::getenv(kChannelTokenVariable),
                                                     ChannelPlugin::Current().settings());
      !channel) {
    std::fprintf(stderr, "%s\n", channel.message().c_str());
    return 2;
  }
  AppFolders::SetPersistentDataPath(options.dataDir);
  Player player;
  LoggerHelper::Instance()->Startup();
  Logger::Log("kingdoms host started, data folder {0}", options.dataDir);
  GameObject* overlay = GameObject::Create("ShowFPS");
  overlay->AddComponent<ShowFPS>();
  overlay->AddComponent<OverlayPrinter>();
  // The channel login, until the launch sequence takes it over.
  GameObject::Create("Login")->AddComponent<HostLogin>([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  const int64_t frames = player.Run({.targetFrameRate = options.targetFrameRate, .maxSeconds = options.seconds,
                                     .stopWhen = {}});
  std::printf("ran %lld frames in %.1f s\n", static_cast<long long>(frames), Time::realtimeSinceStartup());
  return 0;
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::HostOptions options;
  CLI::App app{"kingdoms: the client host"};
  app.add_option("--data-dir", options.dataDir, "the persistent data folder");
  app.add_option("--seconds", options.seconds, "how long to run (0: until quit)");
  app.add_option("--fps", options.targetFrameRate, "target frame rate (0: unlimited)");
  app.add_option("--channel-user", options.channel.user, "the channel user that logs in, ID:NAME");
  app.add_option("--channel-token-file", options.channel.tokenFile,
                 "a file whose first line is the login token (else $KINGDOMS_CHANNEL_TOKEN)");
  app.add_option("--channel-fail", options.channel.failSteps,
                 "a channel step that fails: init, privacy, login, logout, switch, exit");
  app.add_option("--channel-refuse", options.channel.refuseSteps,
                 "a channel step the user refuses: privacy, login, exit");
  CLI11_PARSE(app, argc, argv);
  return kingdoms::RunHost(options);
}
