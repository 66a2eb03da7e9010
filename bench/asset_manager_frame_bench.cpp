// The bundle manager's share of a frame with 1000 finished asset loaders (held, not yet disposed)
// and 100 loaders waiting for bundles whose requests are in flight (5 at a time, the rest
// queued), against a frame of the same player with an idle manager.
//
// The waiting bundles come from a local HTTP server that holds every answer until the run ends,
// so the waiting loaders and requests stay waiting for every measured frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_bundle_manager.h"
#include "bench/bench_ratio.h"
#include "launch/url_setting.h"
#include "platform/assets/bundle_file.h"
#include "platform/assets/bundle_writer.h"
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

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A packaged content set: one bundle of 1000 texts, ten bundles of ten texts each, the asset map,
// an empty resident list and the manifest.
class Content {
 public:
  Content() {
    const std::string dir = folder_.Path() + "/package";
    fs::create_directories(dir);
    fs::create_directories(folder_.Path() + "/persistent");
    std::string map;
    std::string manifest = R"({"bundles": [)";
    auto add = [&](const std::string& name, const std::vector<std::string>& paths) {
      BundleWriter writer;
      for (const std::string& p : paths) {
        writer.AddAsset("Assets/AssetBundles/" + p, AssetType::TextAsset, "text of " + p);
        map += name + "," + p + "\n";
      }
      const auto bytes = writer.Finish();
      WriteFile(dir + "/" + name, bytes);
      manifest += (manifest.back() == '[' ? "" : ", ") + std::string(R"({"name": ")") + name + R"(", "hash": ")" +
                  BundleFile::Sha256_128(bytes) + R"(", "dependencies": []})";
    };
    std::vector<std::string> finished;
    for (int i = 0; i < kFinished; ++i) finished.push_back("C/" + std::to_string(i) + ".txt");
    add("cached.assetbundle", finished);
    for (int b = 0; b < kWaitingBundles; ++b) {
      std::vector<std::string> waiting;
      for (int i = 0; i < kWaitingPerBundle; ++i) waiting.push_back(WaitingPath(b, i));
      add("wait" + std::to_string(b) + ".assetbundle", waiting);
    }
    auto single = [&](const std::string& name, const std::string& asset, const std::string& text) {
      BundleWriter writer;
      writer.AddAsset("Assets/AssetBundles/" + asset, AssetType::TextAsset, text);
      const auto bytes = writer.Finish();
      WriteFile(dir + "/" + name, bytes);
      manifest += R"(, {"name": ")" + name + R"(", "hash": ")" + BundleFile::Sha256_128(bytes) + R"(", "dependencies": []})";
    };
    single("assetsmap_bytes.assetbundle", "AssetsMap.bytes", map);
    single("residentasset_bytes.assetbundle", "ResidentAsset.bytes", "");
    manifest += "]}";
    BundleWriter manifestWriter;
    manifestWriter.AddAsset("AssetBundleManifest", AssetType::BundleManifest, manifest);
    WriteFile(dir + "/AssetBundles", manifestWriter.Finish());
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
    RoutineHandle init = host->StartCoroutine(manager->Initialize());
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
