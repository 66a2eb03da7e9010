// The fixture of the asset manager's tests: a packaged content set (plain files standing in for
// the package), a persistent folder for downloaded copies, and a manager ready to start.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/asset_bundle_manager.h"
#include "assets/content_signature.h"
#include "launch/build_settings.h"
#include "launch/url_setting.h"
#include "platform/assets/bundle_file.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/text_asset.h"
#include "platform/core/core_test_support.h"
#include "platform/device/app_folders.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms::testing {

namespace fs = std::filesystem;

struct TestAsset {
  std::string packagePath;
  std::string text;
};

struct TestBundle {
  std::string name;
  std::vector<TestAsset> assets;
  std::vector<std::string> dependencies;
};

class Host : public Component {};

class AssetManagerFixture : public PlayerTest {
 protected:
  AssetManagerFixture() {
    packaged_ = folder_.Path() + "/package/AssetBundles";
    persistent_ = folder_.Path() + "/persistent";
    fs::create_directories(packaged_ + "/atlas");
    fs::create_directories(persistent_);
    previousPersistent_ = AppFolders::PersistentDataPath();
    AppFolders::SetPersistentDataPath(persistent_);
    URLSetting::OLD_ASSETBUNDLE_URL = "file://" + packaged_ + "/";
    keys_ = *ContentSignature::GenerateKeyPair();
    BuildSettings::Current().contentPublicKey = keys_.publicKeyPem;

    bundles_ = {
        {"b.assetbundle", {{"B/one.txt", "one"}, {"B/three.txt", "three"}, {"B/two.txt", "two"}}, {"d.assetbundle"}},
        {"d.assetbundle", {{"D/font.txt", "font"}}, {}},
        {"r.assetbundle", {{"R/res.txt", "res"}}, {"d.assetbundle"}},
        {"missing.assetbundle", {{"M/gone.txt", "gone"}}, {}},
    };
    for (int i = 0; i < 6; ++i) {
      bundles_.push_back({"s" + std::to_string(i) + ".assetbundle", {{"S/" + std::to_string(i) + ".txt", "s"}}, {}});
    }
    WriteContent(packaged_, bundles_);
    fs::remove(packaged_ + "/missing.assetbundle");  // listed everywhere, but its file is gone
    manager = AssetBundleManager::Instance();
    host = GameObject::Create("Host")->AddComponent<Host>();
  }
  ~AssetManagerFixture() override {
    player.world().DestroyEverything();
    AppFolders::SetPersistentDataPath(previousPersistent_);
    URLSetting::OLD_ASSETBUNDLE_URL.clear();
    BuildSettings::Current().contentPublicKey.clear();
  }

  static std::vector<std::uint8_t> Bundle(const std::vector<TestAsset>& assets, AssetType type = AssetType::TextAsset) {
    BundleWriter writer;
    for (const TestAsset& a : assets) writer.AddAsset("Assets/AssetBundles/" + a.packagePath, type, a.text);
    return writer.Finish();
  }
  static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  // Every bundle, the asset map, the resident list and the manifest bundle (with its signature).
  void WriteContent(const std::string& folder, const std::vector<TestBundle>& bundles) {
    std::string map;
    std::string manifest = R"({"bundles": [)";
    auto list = [&](const std::string& name, const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& dependencies) {
      WriteBytes(folder + "/" + name, bytes);
      std::string deps;
      for (const std::string& d : dependencies) deps += (deps.empty() ? "\"" : ", \"") + d + "\"";
      manifest += (manifest.back() == '[' ? "" : ", ") + std::string(R"({"name": ")") + name + R"(", "hash": ")" +
                  BundleFile::Sha256_128(bytes) + R"(", "dependencies": [)" + deps + "]}";
    };
    for (const TestBundle& b : bundles) {
      list(b.name, Bundle(b.assets), b.dependencies);
      for (const TestAsset& a : b.assets) map += b.name + "," + a.packagePath + "\n";
    }
    list("assetsmap_bytes.assetbundle", Bundle({{"AssetsMap.bytes", map}}), {});
    list("residentasset_bytes.assetbundle", Bundle({{"ResidentAsset.bytes", "r.assetbundle\n"}}), {});
    manifest += "]}";
    BundleWriter manifestWriter;
    manifestWriter.AddAsset("AssetBundleManifest", AssetType::BundleManifest, manifest);
    const auto manifestBytes = manifestWriter.Finish();
    WriteBytes(folder + "/AssetBundles", manifestBytes);
    const auto signature = ContentSignature::Sign(manifestBytes, keys_.privateKeyPem);
    std::ofstream(folder + "/AssetBundles.sig") << ContentSignature::ToHex(*signature);
  }

  void Start() {
    RoutineHandle init = host->StartCoroutine(manager->Initialize());
    ASSERT_TRUE(StepUntil([&] { return !init.IsRunning(); }));
  }
  static std::string TextOf(Object* asset) {
    auto* text = dynamic_cast<TextAsset*>(asset);
    return text ? std::string(text->text()) : std::string("<absent>");
  }
  bool Logged(std::string_view part) const {
    return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
  }

  ScopedTempFolder folder_;
  std::string packaged_;
  std::string persistent_;
  std::string previousPersistent_;
  ContentKeyPair keys_;
  std::vector<TestBundle> bundles_;
  AssetBundleManager* manager = nullptr;
  Host* host = nullptr;
};

}  // namespace kingdoms::testing
