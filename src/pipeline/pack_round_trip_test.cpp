// Packs a small content folder, builds the application package from it, starts the asset
// manager on that package and loads every asset back by path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "assets/asset_bundle_manager.h"
#include "assets/content_signature.h"
#include "diagnostics/utility_game.h"
#include "config/build_settings.h"
#include "config/url_setting.h"
#include "pipeline/build_folder.h"
#include "pipeline/content_builder.h"
#include "pipeline/pack_plan.h"
#include "pipeline/zip_writer.h"
#include "platform/assets/component_registry.h"
#include "platform/assets/font.h"
#include "platform/assets/object_template.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/assets/text_asset.h"
#include "platform/assets/texture_2d.h"
#include "platform/core/core_test_support.h"
#include "platform/device/app_folders.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/package/app_package.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;
// Must exist on the machine running the tests: copy_file throws when it is missing.
constexpr const char* kFontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A label that shows text in a font and an icon from an atlas.
class Label : public Component {
 public:
  // Both handles are filled by the applier that SetUp registers, from the template fields of the
  // same names.
  Handle<Font> font;
  Handle<SpriteAtlas> atlas;
};

// Has no behaviour of its own; it gives the test an object on which to start the manager's
// routine.
class Host : public Component {};

// Reads in binary mode so that bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own content folder, key pair and persistent folder under one temporary
// folder. The registry, build settings and addresses are process-wide, so TearDown has to undo
// what SetUp and the test change there.
class PackRoundTripTest : public testing::PlayerTest {
 protected:
  void Write(const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(content_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  void SetUp() override {
    content_ = folder_.Path() + "/content";
    Write("Config/ptcl.json", R"({"struct": {}, "encode": {}, "decode": {}})");
    Write("Lua/Common/Main.lua", "local M = {}\nfunction M.Start() print('三国') end\nreturn M\n");
    Write("Texts/notice.txt", "欢迎来到三国\n");
    // A 4 x 2 picture: a red, a green, a blue and a white column over a black row.
    const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                                  0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    fs::create_directories(content_ + "/atlas/Common");
    ASSERT_NE(stbi_write_png((content_ + "/atlas/Common/Common.png").c_str(), 4, 2, 4, rgba, 16), 0);
    // The atlas names its texture by the full Assets/AssetBundles/ path, while the template below
    // uses paths relative to the content root.
    Write("atlas/Common/Common.spriteatlas",
          R"({"texture": "Assets/AssetBundles/atlas/Common/Common.png", "sprites": [{"name": "red", "rect": [0, 0, 1, 1]}]})");
    fs::create_directories(content_ + "/Font");
    fs::copy_file(kFontSource, content_ + "/Font/main.ttf");
    Write("UI/Prefabs/Login.prefab", R"({"name": "Login", "rect": {"sizeDelta": [400, 300]},
        "components": [{"type": "Label", "fields": {"font": {"$asset": "Font/main.ttf"},
                                                  "atlas": {"$asset": "atlas/Common/Common.spriteatlas"}}}],
        "children": [{"name": "Title"}]})");
    // The six rules cover the sample assets; bundles.rules itself matches none of them, so it is
    // not packed.
    Write("bundles.rules",
          "folder Lua resident\nfolder Config\nfolder Texts\nfolder atlas/Common\nfolder Font\neach UI/Prefabs\n");

    // The outer function reads a template's fields and returns the applier, which sets them on a
    // Label later. The applier captures copies because the outer function's locals are gone by
    // then, and a field the template lacks leaves its handle alone.
    ComponentRegistry::Default().RegisterComponent<Label>("Label", [](const TemplateFields& f) {
      auto font = f.Asset("font", "Font");
      auto atlas = f.Asset("atlas", "SpriteAtlas");
      return ComponentRegistry::Applier<Label>([=](Label& label, const InstantiateContext& context) {
        if (font) label.font = Handle<Font>(context.Resolve<Font>(*font));
        if (atlas) label.atlas = Handle<SpriteAtlas>(context.Resolve<SpriteAtlas>(*atlas));
      });
    });
    keys_ = *ContentSignature::GenerateKeyPair();
    // Build signs with the private half of the same pair.
    BuildSettings::Current().contentPublicKey = keys_.publicKeyPem;
    previousPersistent_ = AppFolders::PersistentDataPath();
    AppFolders::SetPersistentDataPath(folder_.Path() + "/persistent");
  }

  void TearDown() override {
    player.world().DestroyEverything();
    ComponentRegistry::Default().Unregister("Label");
    AppFolders::SetPersistentDataPath(previousPersistent_);
    URLSetting::OLD_ASSETBUNDLE_URL.clear();
    BuildSettings::Current().contentPublicKey.clear();
  }

  // Packs the sample content into the given folder. Rule and plan problems are checked with EXPECT
  // because ASSERT needs a function that returns void.
  Result<std::vector<std::string>> Build(const std::string& out) {
    const auto rules = ParsePackRules(ReadFile(content_ + "/bundles.rules"));
    EXPECT_TRUE(rules.errors.empty());
    BuildInputs inputs{MakePackPlan(content_, rules.rules), kScriptKey, keys_.privateKeyPem, out, {}, {}};
    EXPECT_TRUE(inputs.plan.errors.empty());
    return BuildContent(inputs);
  }

  // Passed to the build for scrambling and used again by the test to undo it.
  static constexpr int kScriptKey = 0x37;
  ScopedTempFolder folder_;
  std::string content_;
  std::string previousPersistent_;
  ContentKeyPair keys_;
};

TEST_F(PackRoundTripTest, EveryAssetLoadsBackFromThePackage) {
  const auto built = Build(folder_.Path() + "/build");
  ASSERT_TRUE(built) << built.error();

  // The application package: the build's bundles under assets/AssetBundles.
  std::vector<ZipEntry> entries;
  const fs::path bundles = folder_.Path() + "/build/AssetBundles";
  for (const auto& file : fs::recursive_directory_iterator(bundles)) {
    if (!file.is_regular_file()) continue;
    const std::string bytes = ReadFile(file.path().string());
    // The prefix must match the folder part of the jar address set below, so lua.assetbundle is
    // stored as assets/AssetBundles/lua.assetbundle.
    entries.push_back({"assets/AssetBundles/" + fs::relative(file.path(), bundles).generic_string(),
                       {bytes.begin(), bytes.end()}});
  }
  std::sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  const std::string package = folder_.Path() + "/game.apk";
  ASSERT_TRUE(WriteZip(package, entries));
  // Registered before the manager starts, as the address below uses the jar scheme.
  AppPackage::RegisterJarScheme();
  URLSetting::OLD_ASSETBUNDLE_URL = "jar:file://" + package + "!/assets/AssetBundles/";

  AssetBundleManager* manager = AssetBundleManager::Instance();
  Host* host = GameObject::Create("Host")->AddComponent<Host>();
  RoutineHandle init = host->StartRoutine(manager->Initialize());
  // Initialization has to finish before the manifest is read or anything is loaded.
  ASSERT_TRUE(StepUntil([&] { return !init.IsRunning(); }));
  // The template uses Font/main.ttf and an atlas in atlas/Common; the two folder rules gave those
  // bundles the names font and atlas/common.
  EXPECT_THAT(manager->curManifest().GetAllDependencies("ui/prefabs/login_prefab.assetbundle"),
              ::testing::UnorderedElementsAre("font.assetbundle", "atlas/common.assetbundle"))
      << "found from the template's references";
  EXPECT_TRUE(manager->IsAssetBundleResident("lua.assetbundle"));

  // Loads one asset and steps the player until it is there. The result is read before Dispose,
  // after which the loader is not used again. Callers use dynamic_cast on it, so a failed load and
  // a wrong type both end as null.
  auto load = [&](const std::string& path) -> Object* {
    AssetAsyncLoader* loader = manager->LoadAssetAsync(path);
    if (loader == nullptr) return nullptr;
    EXPECT_TRUE(StepUntil([&] { return loader->IsDone(); })) << path;
    Object* asset = loader->asset();
    loader->Dispose();
    return asset;
  };

  auto* protocol = dynamic_cast<TextAsset*>(load("Config/ptcl.json"));
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(protocol->text(), ReadFile(content_ + "/Config/ptcl.json"));
  auto* notice = dynamic_cast<TextAsset*>(load("Texts/notice.txt"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "欢迎来到三国\n");

  auto* script = dynamic_cast<TextAsset*>(load("Lua/Common/Main.lua.bytes"));
  ASSERT_NE(script, nullptr);
  const std::string source = ReadFile(content_ + "/Lua/Common/Main.lua");
  EXPECT_NE(script->text(), source) << "scripts are stored scrambled";
  // Running the scrambled bytes through Encypt with the build's key gives the source back.
  const auto descrambled = UtilityGame::Encypt(script->bytes(), kScriptKey);
  EXPECT_EQ(std::string(descrambled.begin(), descrambled.end()), source);

  auto* texture = dynamic_cast<Texture2D*>(load("atlas/Common/Common.png"));
  ASSERT_NE(texture, nullptr) << (errors.empty() ? std::string() : errors.front());
  EXPECT_EQ(texture->width(), 4);
  // Column 2 of the coloured row is opaque blue, bytes 0, 0, 255, 255. A picture flipped upside
  // down would give the black row's 0x000000FF.
  EXPECT_EQ(texture->GetPixel(2, 0), 0x0000FFFFu);
  auto* atlas = dynamic_cast<SpriteAtlas*>(load("atlas/Common/Common.spriteatlas"));
  ASSERT_NE(atlas, nullptr);
  EXPECT_NE(atlas->GetSprite("red"), nullptr);

  auto* font = dynamic_cast<Font*>(load("Font/main.ttf"));
  ASSERT_NE(font, nullptr);
  const std::string fontSource = ReadFile(kFontSource);
  // Compared byte for byte with the system font, so packing and loading must lose nothing.
  EXPECT_EQ(std::string(font->bytes().begin(), font->bytes().end()), fontSource);

  auto* login = dynamic_cast<ObjectTemplate*>(load("UI/Prefabs/Login.prefab"));
  ASSERT_NE(login, nullptr);
  GameObject* panel = login->Instantiate();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->name(), "Login");
  ASSERT_NE(panel->GetComponent<Label>(), nullptr);
  // Compares addresses: the label must hold the very object loaded above, not a second copy.
  EXPECT_EQ(panel->GetComponent<Label>()->font.Get(), font) << "references resolve to the cached asset";
  EXPECT_EQ(panel->GetComponent<Label>()->atlas.Get(), atlas);
  EXPECT_NE(panel->transform()->Find("Title"), nullptr);
  // The message is built only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Packs the same folder twice into different outputs; neither the output path nor directory order
// may reach the bytes.
TEST_F(PackRoundTripTest, RebuildingUnchangedContentGivesIdenticalBundles) {
  ASSERT_TRUE(Build(folder_.Path() + "/one"));
  ASSERT_TRUE(Build(folder_.Path() + "/two"));
  size_t compared = 0;
  const fs::path one = folder_.Path() + "/one/AssetBundles";
  for (const auto& file : fs::recursive_directory_iterator(one)) {
    if (!file.is_regular_file()) continue;
    const std::string name = fs::relative(file.path(), one).generic_string();
    if (name == "AssetBundles.sig") continue;  // Ed25519 signatures are deterministic too, but need not be
    // A bundle missing from the second build reads as empty and so fails the comparison.
    EXPECT_EQ(ReadFile(file.path().string()), ReadFile(folder_.Path() + "/two/AssetBundles/" + name)) << name;
    ++compared;
  }
  // Guards against a loop that passes because it found few files or none.
  EXPECT_GE(compared, 8u);
}

TEST_F(PackRoundTripTest, TheBuildWritesFormatVersion2CompressingWhereItPays) {
  ASSERT_TRUE(Build(folder_.Path() + "/build"));
  std::map<std::string, bundle_format::Compression> compressions;
  size_t bundles = 0;
  const fs::path folder = folder_.Path() + "/build/AssetBundles";
  for (const auto& file : fs::recursive_directory_iterator(folder)) {
    // The signature is hex text, not a bundle; the manifest has no extension and is read as one.
    if (!file.is_regular_file() || file.path().extension() == ".sig") continue;
    const std::string bytes = ReadFile(file.path().string());
    const auto layout = ReadBundleIndex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(layout) << file.path() << ": " << layout.error();
    EXPECT_EQ(layout->version, 2) << file.path();
    for (const auto& entry : layout->entries) compressions[entry.path] = entry.compression;
    ++bundles;
  }
  EXPECT_GE(bundles, 8u);
  EXPECT_EQ(compressions["Assets/AssetBundles/Font/main.ttf"], bundle_format::Compression::Lz4);
  EXPECT_EQ(compressions["Assets/AssetBundles/atlas/Common/Common.png"], bundle_format::Compression::Stored)
      << "a picture is compressed already";
}

// The build is written into a fresh folder and swapped in whole, so nothing in the previous
// build's folder (here a folder where the signature goes) can leave a new manifest unsigned.
TEST_F(PackRoundTripTest, ABuildIsSignedWhateverThePreviousFolderHolds) {
  const std::string out = folder_.Path() + "/build";
  // Puts a folder with something in it where the signature file goes; neither opening it as a file
  // to write nor renaming a file over it could succeed.
  fs::create_directories(out + "/AssetBundles/AssetBundles.sig/taken");
  const auto built = Build(out);
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(fs::is_regular_file(out + "/AssetBundles/AssetBundles"));
  ASSERT_TRUE(fs::is_regular_file(out + "/AssetBundles/AssetBundles.sig"));
  const auto signature = ContentSignature::FromHex(ReadFile(out + "/AssetBundles/AssetBundles.sig"));
  ASSERT_TRUE(signature);
  const std::string manifest = ReadFile(out + "/AssetBundles/AssetBundles");
  // Verified over the whole manifest file as written, so a later change to a single byte would
  // fail.
  EXPECT_TRUE(ContentSignature::Verify(std::vector<std::uint8_t>(manifest.begin(), manifest.end()), *signature,
                                       keys_.publicKeyPem));
}

}  // namespace
}  // namespace kingdoms
