// kingdoms: the client host. For now it opens the first scene with the diagnostic overlay, runs
// the frame loop in real time and prints what the overlay shows once per second.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "diagnostics/logger.h"
#include "diagnostics/logger_helper.h"
#include "diagnostics/show_fps.h"
#include "net/net_bindings.h"
#include "platform/core/gui.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "scripting/lua_manager.h"

namespace kingdoms {
namespace {

struct HostOptions {
  std::string dataDir = AppFolders::DefaultPersistentDataPath("kingdoms");
  double seconds = 3;
  int targetFrameRate = 60;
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
  AppFolders::SetPersistentDataPath(options.dataDir);
  Player player;
  LoggerHelper::Instance()->Startup();
  Logger::Log("kingdoms host started, data folder {0}", options.dataDir);
  GameObject* overlay = GameObject::Create("ShowFPS");
  overlay->AddComponent<ShowFPS>();
  overlay->AddComponent<OverlayPrinter>();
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
  CLI11_PARSE(app, argc, argv);
  return kingdoms::RunHost(options);
}
