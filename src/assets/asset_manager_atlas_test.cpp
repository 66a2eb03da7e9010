/*
 * Checks atlas and sprite loading, the answering of atlas requests, the list of opened bundles
 * kept inside the editor, and pictures shown on raw images. The atlas tests write small bundles
 * into the fixture's packaged folder and load them through the manager; the picture tests build a
 * real zip package and read from that. Asynchronous loads are driven by StepUntil, and settings
 * changed through static setters are put back when a test or its fixture ends.
 */
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "assets/asset_manager_fixture.h"
#include "assets/collect_asset_bundle.h"
#include "platform/assets/sprite_atlas_requests.h"
#include "platform/device/application.h"
#include "platform/device/platform_log.h"
#include "platform/package/app_package.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// Encodes a 2 by 2 RGBA picture in memory: red and green in the first row, blue and white in the
// second. The four different colours let a test tell from one pixel whether columns or rows were
// swapped.
std::vector<std::uint8_t> Png() {
  const unsigned char rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  std::vector<std::uint8_t> png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // Each piece the encoder hands over is appended, so the bytes stay complete and in order
        // however many calls it makes.
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &png, 2, 2, 4, rgba, 8);
  return png;
}

// The base constructor has already created the atlas folder and the manager, so this one only adds
// files. Their names must equal what AtlasBundleName gives for the atlas: "Common_new" is looked
// up as "atlas/common_new_spriteatlas.assetbundle".
class AtlasTest : public testing::AssetManagerFixture {
 protected:
  AtlasTest() {
    // The atlas "Common_new" and, in the bundle of "Empty", a picture but no atlas.
    BundleWriter atlas;
    atlas.AddAsset("Assets/AssetBundles/atlas/Common_new.png", AssetType::Texture2D, Png());
    atlas.AddAsset("Assets/AssetBundles/atlas/Common_new.spriteatlas", AssetType::SpriteAtlas,
                   R"({"texture": "Assets/AssetBundles/atlas/Common_new.png",
                       "sprites": [{"name": "btn_ok", "rect": [0, 0, 1, 1]}, {"name": "btn_no", "rect": [1, 0, 1, 1]}]})");
    WriteBytes(packaged_ + "/atlas/common_new_spriteatlas.assetbundle", atlas.Finish());
    BundleWriter other;
    // This atlas has a sprite named "btn_ok" just like the first one, which the sprite cache test
    // relies on.
    other.AddAsset("Assets/AssetBundles/atlas/Other.spriteatlas", AssetType::SpriteAtlas,
                   R"({"texture": "Assets/AssetBundles/atlas/Other.png", "sprites": [{"name": "btn_ok", "rect": [0, 0, 1, 1]}]})");
    other.AddAsset("Assets/AssetBundles/atlas/Other.png", AssetType::Texture2D, Png());
    WriteBytes(packaged_ + "/atlas/other_spriteatlas.assetbundle", other.Finish());
    BundleWriter empty;
    empty.AddAsset("Assets/AssetBundles/atlas/Empty.png", AssetType::Texture2D, Png());
    WriteBytes(packaged_ + "/atlas/empty_spriteatlas.assetbundle", empty.Finish());
  }
};

TEST_F(AtlasTest, AtlasNamesMapToTheirBundlesAndAreCached) {
  EXPECT_EQ(AssetBundleManager::AtlasBundleName("Common_new"), "atlas/common_new_spriteatlas.assetbundle");
  // Lower-casing covers letters outside ASCII, so the file name on disk must use "ä" as well.
  EXPECT_EQ(AssetBundleManager::AtlasBundleName("Ärmel"), "atlas/ärmel_spriteatlas.assetbundle");
  SpriteAtlas* atlas = manager->LoadAtlas("Common_new");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(manager->GetAtlasCache("Common_new"), atlas);
  EXPECT_EQ(manager->LoadAtlas("Common_new"), atlas);
  // Loading an atlas leaves its bundle closed, while the atlas itself stays usable from the cache.
  EXPECT_FALSE(manager->IsAssetBundleLoaded("atlas/common_new_spriteatlas.assetbundle")) << "closed again";

  EXPECT_EQ(manager->LoadAtlas("Empty"), nullptr) << "a bundle without that atlas";
  fs::remove(packaged_ + "/atlas/empty_spriteatlas.assetbundle");
  EXPECT_EQ(manager->LoadAtlas("Empty"), nullptr) << "cached as absent: the bundle is not opened again";
  // Lines logged by the earlier loads are dropped, so the check below speaks only for "Missing".
  errors.clear();
  EXPECT_EQ(manager->LoadAtlas("Missing"), nullptr);
  EXPECT_TRUE(errors.empty()) << "a missing atlas bundle logs nothing";
}

TEST_F(AtlasTest, SpritesAreCachedPerSpriteAndAtlas) {
  Sprite* ok = manager->LoadImageSpFromAtlas("btn_ok", "Common_new");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(manager->LoadImageSpFromAtlas("btn_ok", "Common_new"), ok);
  Sprite* fromOther = manager->LoadImageSpFromAtlas("btn_ok", "Other");
  ASSERT_NE(fromOther, nullptr);
  EXPECT_NE(fromOther, ok) << "the same sprite name in two atlases gives two entries";
  EXPECT_EQ(manager->LoadImageSpFromAtlas("missing", "Common_new"), nullptr);
  EXPECT_EQ(manager->LoadImageSpFromAtlas("btn_ok", "Missing"), nullptr);
  // After the sprite cache is emptied, a sprite not asked for before can still be taken from the
  // atlas.
  manager->ClearSpriteDict();
  EXPECT_EQ(manager->LoadImageSpFromAtlas("btn_no", "Common_new")->name(), "btn_no");
}

TEST_F(AtlasTest, UiAtlasRequestsAreAnsweredByTheManager) {
  SpriteAtlas* answered = nullptr;
  int calls = 0;
  auto callback = [&](SpriteAtlas* atlas) {
    answered = atlas;
    ++calls;
  };
  SpriteAtlasRequests::Request("Common_new", callback);
  // A request without a handler still calls back at once, with null, so a requester is not left
  // waiting.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(answered, nullptr) << "no handler yet";
  manager->SetAtlasRequestCallback();
  SpriteAtlasRequests::Request("Common_new", callback);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(manager->GetAtlasCache("Common_new"), answered);
  // The earlier answer is still stored in the variable, so finding null afterwards proves that the
  // callback ran again and passed null.
  SpriteAtlasRequests::Request("Missing", callback);
  EXPECT_EQ(answered, nullptr);
  EXPECT_EQ(calls, 3);
}

TEST_F(AtlasTest, InsideTheEditorOpenedBundlesAreCollected) {
  AppFolders::SetDataPath(folder_.Path());
  Application::SetIsEditor(true);
  Start();
  manager->LoadAtlas("Common_new");
  manager->LoadAtlas("Other");
  AssetBundleAsyncLoader* loader = manager->LoadAssetBundleAsync("d.assetbundle");
  // This bundle takes the asynchronous route while the atlases were loaded directly; both routes
  // must end up in the same list.
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  loader->Dispose();
  // The collector's object is destroyed before its file is read back.
  DestroyImmediate(CollectAssetBundle::Instance()->gameObject());
  Application::SetIsEditor(false);
  std::ifstream in(CollectAssetBundle::FilePath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The checks ask only that the names are present, leaving the order and any further lines open.
  EXPECT_THAT(lines, ::testing::Contains("atlas/common_new_spriteatlas.assetbundle"));
  EXPECT_THAT(lines, ::testing::Contains("d.assetbundle"));
  EXPECT_THAT(lines, ::testing::Contains("AssetBundles"));
  AppFolders::SetDataPath("");
}

TEST_F(AtlasTest, OutsideTheEditorNothingIsCollected) {
  AppFolders::SetDataPath(folder_.Path());
  Start();
  manager->LoadAtlas("Common_new");
  // The data path points into this test's own temporary folder, so a list written by another test
  // cannot be found here.
  EXPECT_FALSE(fs::exists(CollectAssetBundle::FilePath()));
  AppFolders::SetDataPath("");
}

// Notes when its object is hidden and shown again.
class Visibility : public Component {
 public:
  // Set only after AddComponent has returned, so both callbacks must cope with null until then.
  std::vector<std::string>* journal = nullptr;

 protected:
  void OnEnable() override {
    if (journal != nullptr) journal->push_back("shown");
  }
  void OnDisable() override {
    if (journal != nullptr) journal->push_back("hidden");
  }
};

// Pictures of the package's streaming assets shown on raw images, from a real zip package.
class PackagePictureTest : public testing::AssetManagerFixture {
 protected:
  PackagePictureTest() {
    const std::string root = folder_.Path() + "/apk";
    fs::create_directories(root + "/assets/Pictures");
    WriteBytes(root + "/assets/Pictures/splash.png", Png());
    std::ofstream(root + "/assets/Pictures/broken.png") << "not a picture";
    const std::string package = folder_.Path() + "/game.apk";
    // Zipping from inside the root gives entries that start with "assets/" rather than with the
    // temporary folder's path. The step needs a zip command on the machine. EXPECT is used because
    // fatal assertions cannot be used in a constructor.
    EXPECT_EQ(std::system(("cd '" + root + "' && zip -q -r '" + package + "' assets").c_str()), 0);
    AppPackage::RegisterJarScheme();
    AppFolders::SetPackagePath(package);
    logId_ = PlatformLog::Subscribe([this](const std::string& line, const std::string&, LogType type) {
      if (type == LogType::Log) infos.push_back(line);
    });
    image = GameObject::Create("Splash")->AddComponent<RawImage>();
    image->gameObject()->AddComponent<Visibility>()->journal = &journal;
  }
  ~PackagePictureTest() override {
    // The subscribed callback writes into infos through this object, so it has to be removed
    // before the members are destroyed.
    PlatformLog::Unsubscribe(logId_);
    AppFolders::SetPackagePath("");
  }

  std::vector<std::string> infos;
  RawImage* image = nullptr;
  int logId_ = 0;
};

TEST_F(PackagePictureTest, APictureIsShownOnceLoadedAndAFailureLeavesTheImageHidden) {
  struct Case {
    const char* name;
    bool shown;
    const char* logged;  // part of the info line, or "" when nothing is logged
  };
  for (const Case& c : {Case{"Pictures/splash.png", true, ""}, Case{"Pictures/missing.png", false, "Pictures/missing.png"},
                        Case{"Pictures/broken.png", false, "Pictures/broken.png"}}) {
    SCOPED_TRACE(c.name);
    image->SetTexture(nullptr);
    image->gameObject()->SetActive(true);
    infos.clear();
    // Cleared after SetActive, because showing the image is itself noted: the missing picture
    // leaves it hidden, so the next round's SetActive(true) adds "shown", which would break the
    // exact match below.
    journal.clear();
    RoutineHandle routine = manager->RawImageSetTexture(image, c.name);
    ASSERT_TRUE(StepUntil([&] { return !routine.IsRunning(); }));
    EXPECT_EQ(image->gameObject()->activeSelf(), c.shown);
    if (c.shown) {
      EXPECT_THAT(journal, ::testing::ElementsAre("hidden", "shown")) << "hidden while the picture loads";
    } else {
      EXPECT_THAT(journal, ::testing::ElementsAre("hidden"));
    }
    if (c.shown) {
      ASSERT_NE(image->texture(), nullptr);
      EXPECT_EQ(image->texture()->width(), 2);
      // Column 1 of row 0 is the green pixel, with red in the highest byte and alpha in the
      // lowest. Rows read upside down would give white here, swapped columns red.
      EXPECT_EQ(image->texture()->GetPixel(1, 0), 0x00FF00FFu);
      EXPECT_TRUE(infos.empty());
    } else {
      EXPECT_EQ(image->texture(), nullptr);
      EXPECT_THAT(infos, ::testing::Contains(::testing::HasSubstr(c.logged)));
    }
  }
}

TEST_F(PackagePictureTest, AnImageDestroyedWhileItsPictureLoadsIsLeftAlone) {
  RoutineHandle routine = manager->RawImageSetTexture(image, "Pictures/splash.png");
  Destroy(image->gameObject());
  // The routine has to end by itself although its image is gone; one that kept waiting for the
  // image would fail here.
  ASSERT_TRUE(StepUntil([&] { return !routine.IsRunning(); }));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace kingdoms
