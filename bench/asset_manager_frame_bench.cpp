// The bundle manager's share of a frame with 1000 finished asset loaders (held, not yet disposed)
// and 100 loaders waiting for bundles whose requests are in flight (5 at a time, the rest
// queued), against a frame of the same player with an idle manager.
//
// The waiting bundles come from a local HTTP server that holds every answer until the run ends,
// so the waiting loaders and requests stay waiting for every measured frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_bundle_manager.h"
#include "assets/test_content.h"
#include "bench/bench_ratio.h"
#include "config/url_setting.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "platform/device/platform_log.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/web/testing/local_http_server.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

constexpr int kFinished = 1000;
constexpr int kWaitingBundles = 10;
constexpr int kWaitingPerBundle = 10;

// A packaged content set: one bundle of 1000 texts and ten bundles of ten texts each, with the
// asset map, an empty resident list and the manifest.
class Content {
 public:
  Content() {
    const std::string dir = folder_.Path() + "/package";
    fs::create_directories(dir);
    fs::create_directories(folder_.Path() + "/persistent");
    std::vector<testing::TestBundle> bundles{{"cached.assetbundle", {}, {}}};
    for (int i = 0; i < kFinished; ++i) bundles[0].assets.push_back({"C/" + std::to_string(i) + ".txt", "text"});
    for (int b = 0; b < kWaitingBundles; ++b) {
      testing::TestBundle waiting{"wait" + std::to_string(b) + ".assetbundle", {}, {}};
      for (int i = 0; i < kWaitingPerBundle; ++i) waiting.assets.push_back({WaitingPath(b, i), "text"});
      bundles.push_back(std::move(waiting));
    }
    testing::WriteContent(dir, bundles, "");
    packageUrl_ = "file://" + dir + "/";
    AppFolders::SetPersistentDataPath(folder_.Path() + "/persistent");
  }

  static std::string WaitingPath(int bundle, int i) { return "W/" + std::to_string(bundle) + "/" + std::to_string(i) + ".txt"; }
  const std::string& packageUrl() const { return packageUrl_; }

 private:
  ScopedTempFolder folder_;
  std::string packageUrl_;
};

Content& SharedContent() {
  static Content content;
  return content;
}

class Host : public Component {};

// A player with a started manager.
struct StartedManager {
  StartedManager() {
    URLSetting::OLD_ASSETBUNDLE_URL = SharedContent().packageUrl();
    manager = AssetBundleManager::Instance();
    host = GameObject::Create("Host")->AddComponent<Host>();
    RoutineHandle init = host->StartRoutine(manager->Initialize());
    while (init.IsRunning()) player.Step(0.016);
  }
  ~StartedManager() { player.world().DestroyEverything(); }

  Player player{{.firstScene = "Bench", .fixedDeltaTime = 1e9}};
  AssetBundleManager* manager = nullptr;
  Host* host = nullptr;
};

void ManagerFrame_ours(benchmark::State& state) {
  LocalHttpServer server;
  std::shared_ptr<ResponseGate> gate = server.NewGate();
  server.Get(".*", [gate](const httplib::Request&, httplib::Response& response) {
    gate->Wait();
    response.status = 503;
  });
  if (!server.Start()) {
    state.SkipWithError("the local HTTP server did not start");
    return;
  }
  StartedManager world;
  // 1000 finished loaders: the assets of a loaded bundle, each loader done at once.
  AssetBundleAsyncLoader* bundle = world.manager->LoadAssetBundleAsync("cached.assetbundle", true);
  while (!bundle->IsDone()) world.player.Step(0.016);
  std::vector<AssetAsyncLoader*> finished;
  for (int i = 0; i < kFinished; ++i) finished.push_back(world.manager->LoadAssetAsync("C/" + std::to_string(i) + ".txt"));
  // 100 waiting loaders on ten bundles that the held server serves.
  URLSetting::OLD_ASSETBUNDLE_URL = server.BaseUrl() + "/";
  std::vector<AssetAsyncLoader*> waiting;
  for (int b = 0; b < kWaitingBundles; ++b) {
    for (int i = 0; i < kWaitingPerBundle; ++i) waiting.push_back(world.manager->LoadAssetAsync(Content::WaitingPath(b, i)));
  }
  world.player.Step(0.016);
  if (world.manager->InFlightRequestCount() != AssetBundleManager::MAX_ASSETBUNDLE_CREATE_NUM ||
      world.manager->QueuedRequestCount() != kWaitingBundles - AssetBundleManager::MAX_ASSETBUNDLE_CREATE_NUM ||
      !finished.back()->IsDone() || waiting.front()->IsDone()) {
    state.SkipWithError("the loaders are not in the state the benchmark measures");
  }
  for (auto _ : state) world.player.Step(0.016);
  if (waiting.back()->IsDone()) state.SkipWithError("a waiting loader finished during the run");
  gate->Open();
  for (AssetAsyncLoader* loader : finished) loader->Dispose();
  for (AssetAsyncLoader* loader : waiting) loader->Dispose();
  bundle->Dispose();
}

void ManagerFrame_baseline(benchmark::State& state) {
  StartedManager world;
  for (auto _ : state) world.player.Step(0.016);
}

BENCHMARK(ManagerFrame_ours)->Name("ManagerFrame1000Finished100Waiting/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ManagerFrame_baseline)->Name("ManagerFrame1000Finished100Waiting/baseline")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  return kingdoms::bench::RunWithRatios(argc, argv);
}
