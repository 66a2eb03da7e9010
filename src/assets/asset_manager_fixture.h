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
#include "assets/test_content.h"
#include "config/build_settings.h"
#include "config/url_setting.h"
#include "platform/assets/bundle_file.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/text_asset.h"
#include "platform/core/core_test_support.h"
#include "platform/device/app_folders.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms::testing {

namespace fs = std::filesystem;

// An empty component, needed only because a routine has to be started on one; Start runs the
// manager's initialization on it.
class Host : public Component {};

// Each test gets its own folders, key pair and content. The constructor leaves the manager
// uninitialized, so a test can still change files or settings before it calls Start.
class AssetManagerFixture : public PlayerTest {
 protected:
  AssetManagerFixture() {
    // This path already ends in the bundle folder, while the persistent one does not: the lookup
    // code appends "AssetBundles" to the persistent path itself.
    packaged_ = folder_.Path() + "/package/AssetBundles";
    persistent_ = folder_.Path() + "/persistent";
    fs::create_directories(packaged_ + "/atlas");
    fs::create_directories(persistent_);
    previousPersistent_ = AppFolders::PersistentDataPath();
    AppFolders::SetPersistentDataPath(persistent_);
    // The closing slash is required, since bundle names are appended to this text directly.
    URLSetting::OLD_ASSETBUNDLE_URL = "file://" + packaged_ + "/";
    // The keys must exist before WriteContent runs, which signs the manifest with the private one;
    // the public half goes into the build settings as the matching key.
    keys_ = *ContentSignature::GenerateKeyPair();
    BuildSettings::Current().contentPublicKey = keys_.publicKeyPem;

    // Both b and r depend on d, so tests can load a dependency through either one or find it
    // already open.
    bundles_ = {
        {"b.assetbundle", {{"B/one.txt", "one"}, {"B/three.txt", "three"}, {"B/two.txt", "two"}}, {"d.assetbundle"}},
        {"d.assetbundle", {{"D/font.txt", "font"}}, {}},
        {"r.assetbundle", {{"R/res.txt", "res"}}, {"d.assetbundle"}},
        {"missing.assetbundle", {{"M/gone.txt", "gone"}}, {}},
    };
    // Six independent bundles, s0 to s5, each with one asset, for tests that need several loads at
    // once.
    for (int i = 0; i < 6; ++i) {
      bundles_.push_back({"s" + std::to_string(i) + ".assetbundle", {{"S/" + std::to_string(i) + ".txt", "s"}}, {}});
    }
    WriteContent(packaged_, bundles_);
    fs::remove(packaged_ + "/missing.assetbundle");  // listed everywhere, but its file is gone
    manager = AssetBundleManager::Instance();
    host = GameObject::Create("Host")->AddComponent<Host>();
  }
  ~AssetManagerFixture() override {
    // The world goes first, so that components are destroyed while the paths and the key are still
    // set and the temporary folder still exists.
    player.world().DestroyEverything();
    AppFolders::SetPersistentDataPath(previousPersistent_);
    URLSetting::OLD_ASSETBUNDLE_URL.clear();
    BuildSettings::Current().contentPublicKey.clear();
  }

  static std::vector<std::uint8_t> Bundle(const std::vector<TestAsset>& assets, AssetType type = AssetType::TextAsset) {
    return kingdoms::testing::Bundle(assets, type);
  }
  static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    kingdoms::testing::WriteBytes(path, bytes);
  }
  // Every bundle, the asset map, the resident list (r.assetbundle) and the signed manifest.
  void WriteContent(const std::string& folder, const std::vector<TestBundle>& bundles) {
    kingdoms::testing::WriteContent(folder, bundles, "r.assetbundle\n", keys_.privateKeyPem);
  }

  // Returns only once initialization has ended. A failed assertion leaves this method but not the
  // calling test.
  void Start() {
    RoutineHandle init = host->StartRoutine(manager->Initialize());
    ASSERT_TRUE(StepUntil([&] { return !init.IsRunning(); }));
  }
  static std::string TextOf(Object* asset) {
    // The cast gives null both for a null asset and for one of another type, so either reads as
    // "<absent>".
    auto* text = dynamic_cast<TextAsset*>(asset);
    return text ? std::string(text->text()) : std::string("<absent>");
  }
  bool Logged(std::string_view part) const {
    // Matches any part of a recorded error line, so tests need not repeat the whole text.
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
