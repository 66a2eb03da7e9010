/*
 * Pins down the text rules that content lookup depends on: how paths become bundle names, which
 * folder a bundle is found in, and how the asset map and the resident list are parsed. The
 * conversion and parsing tests need no files; the location test works in a temporary folder and
 * restores the shared paths at its end. Captured log lines are counted as well, so an unexpected
 * message fails a test just like a wrong result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/asset_bundle_utility.h"
#include "assets/assets_path_mapping.h"
#include "config/url_setting.h"
#include "platform/device/app_folders.h"
#include "platform/device/log_capture.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;

TEST(AssetBundleNames, ConversionTable) {
  struct Case {
    const char* path;
    const char* name;
  };
  // The sound row shows the steps in order: the root is stripped to "Sound/bgm 1.mp3", the blank
  // goes to give "Sound/bgm1.mp3", the dot becomes an underscore, and the suffix and lower case
  // give "sound/bgm1_mp3.assetbundle".
  const Case cases[] = {
      {"Lua", "lua.assetbundle"},
      {"fontsnew/wryh.ttf", "fontsnew/wryh_ttf.assetbundle"},
      {"Assets/AssetBundles/AssetsMap.bytes", "assetsmap_bytes.assetbundle"},
      {"Assets/AssetBundles/Sound/bgm 1.mp3", "sound/bgm1_mp3.assetbundle"},
      {"UI/Prefabs/Main Panel.prefab", "ui/prefabs/mainpanel_prefab.assetbundle"},
      {"atlas/common.spriteatlas", "atlas/common_spriteatlas.assetbundle"},
      // Every letter is lower-cased, not only ASCII ones.
      {"UI/Ärger ΣΤΟΑ.Prefab", "ui/ärgerστοα_prefab.assetbundle"},
      // Under "Assets/" but outside the content root: logged and converted whole.
      {"Assets/Other/x.png", "assets/other/x_png.assetbundle"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    EXPECT_EQ(AssetBundleUtility::AssetBundlePathToAssetBundleName(c.path), c.name) << c.path;
  }
  EXPECT_EQ(AssetBundleUtility::AssetBundlePathToAssetBundleName(""), std::nullopt);
  // Only the "Assets/Other" row may log. Paths that do not start with "Assets/" skip the root
  // check, and the empty path returns before it.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "Asset path is not a package path! :Assets/Other/x.png");
}

TEST(AssetBundleNames, PackageAndAssetPaths) {
  LogCapture log;
  EXPECT_EQ(AssetBundleUtility::PackagePathToAssetsPath("Config/ptcl.json"), "Assets/AssetBundles/Config/ptcl.json");
  EXPECT_EQ(AssetBundleUtility::AssetsPathToPackagePath("Assets/AssetBundles/Config/ptcl.json"), "Config/ptcl.json");
  EXPECT_TRUE(AssetBundleUtility::IsPackagePath("Assets/AssetBundles/x"));
  // The root is compared with case, so a path that was already lower-cased no longer counts as a
  // package path.
  EXPECT_FALSE(AssetBundleUtility::IsPackagePath("assets/assetbundles/x"));
  EXPECT_EQ(AssetBundleUtility::AssetsPathToPackagePath("Config/ptcl.json"), "Config/ptcl.json");
  // The one line comes from converting a path without the root just above; asking IsPackagePath
  // logs nothing, even when the answer is no.
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(AssetsPathMapping::AssetbundleName(), "assetsmap_bytes.assetbundle");
  EXPECT_EQ(AssetsPathMapping::AssetName(), "Assets/AssetBundles/AssetsMap.bytes");
}

TEST(AssetBundleLocations, PersistentCopyShadowsThePackagedOne) {
  ScopedTempFolder persistent;
  const std::string previous = AppFolders::PersistentDataPath();
  AppFolders::SetPersistentDataPath(persistent.Path());
  URLSetting::OLD_ASSETBUNDLE_URL = "jar:file:///app.apk!/assets/AssetBundles/";

  EXPECT_EQ(AssetBundleUtility::GetPersistentDataPath(), persistent.Path() + "/AssetBundles");
  EXPECT_EQ(AssetBundleUtility::GetPersistentDataPath("lua.assetbundle"), persistent.Path() + "/AssetBundles/lua.assetbundle");
  EXPECT_EQ(AssetBundleUtility::GetPersistentFilePath("a"), "file://" + persistent.Path() + "/AssetBundles/a");
  // No persistent file exists yet, so the name is appended to the packaged address.
  EXPECT_EQ(AssetBundleUtility::GetAssetBundleFileUrl("lua.assetbundle"),
            "jar:file:///app.apk!/assets/AssetBundles/lua.assetbundle");
  EXPECT_FALSE(AssetBundleUtility::CheckPersistentFileExsits("lua.assetbundle"));

  std::filesystem::create_directories(persistent.Path() + "/AssetBundles");
  // The content does not matter, as the lookup asks only for a regular file. The same call as
  // before now returns the persistent path, with nothing to refresh in between.
  std::ofstream(persistent.Path() + "/AssetBundles/lua.assetbundle") << "x";
  EXPECT_TRUE(AssetBundleUtility::CheckPersistentFileExsits("lua.assetbundle"));
  EXPECT_EQ(AssetBundleUtility::GetAssetBundleFileUrl("lua.assetbundle"),
            persistent.Path() + "/AssetBundles/lua.assetbundle");

  URLSetting::OLD_ASSETBUNDLE_URL.clear();
  AppFolders::SetPersistentDataPath(previous);
}

TEST(AssetsMap, ParsingRules) {
  LogCapture log;
  AssetsPathMapping map;
  // Covers the odd lines together: CRLF and LF endings, an empty line, a third field, a line
  // without a comma, a repeated entry, blanks around names and a CR inside one.
  map.Initialize(
      "lua.assetbundle,Lua/Common/Main.lua.bytes\r\n"
      "\r\n"
      "a,b,c\n"
      "abc\n"
      "lua.assetbundle,Lua/Game/Main.lua.bytes\n"
      "lua.assetbundle,Lua/Common/Main.lua.bytes\n"
      "ui.assetbundle ,UI/Panel.prefab \n"
      "cr\rinside,x\n");
  std::optional<std::string> bundle, asset;
  ASSERT_TRUE(map.MapAssetPath("Lua/Common/Main.lua.bytes", bundle, asset));
  EXPECT_EQ(bundle, "lua.assetbundle");
  EXPECT_EQ(asset, "Lua/Common/Main.lua.bytes");
  // Both outputs still hold the names found above, so this also shows that a failed lookup clears
  // them.
  EXPECT_FALSE(map.MapAssetPath("Lua/Missing.lua.bytes", bundle, asset));
  EXPECT_EQ(bundle, std::nullopt);
  EXPECT_EQ(asset, std::nullopt);

  // From "a,b,c" the first field is the bundle and the second the asset; the third is ignored
  // without a message.
  EXPECT_EQ(map.GetAssetBundleName("b"), "a");
  EXPECT_EQ(map.GetAssetBundleName("UI/Panel.prefab "), "ui.assetbundle ") << "blanks belong to the names";
  EXPECT_EQ(map.GetAssetBundleName("UI/Panel.prefab"), std::nullopt);
  EXPECT_EQ(map.GetAssetBundleName("x"), "cr\rinside") << "a lone CR is not a line break";
  // The entry listed twice appears once, and the names keep the order of their first lines.
  EXPECT_THAT(map.GetAllAssetNames("lua.assetbundle"),
              ElementsAre("Lua/Common/Main.lua.bytes", "Lua/Game/Main.lua.bytes"));
  EXPECT_EQ(map.GetAssetBundlePath("lua.assetbundle"), "Lua/Common/Main.lua.bytes");
  EXPECT_TRUE(map.GetAllAssetNames("nothing.assetbundle").empty());
  // Unknown bundles share one empty list, returned by reference, so the two addresses are equal.
  EXPECT_EQ(&map.GetAllAssetNames("nothing.assetbundle"), &map.GetAllAssetNames("other.assetbundle"));
  EXPECT_EQ(map.GetAssetBundlePath("nothing.assetbundle"), std::nullopt);

  // Only "abc" is reported; the empty line and the line with three fields pass silently.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "splitArr length < 2 : abc");
}

TEST(AssetsMap, CrLfAndLfGiveTheSameMapAndEmptyTextIsReported) {
  AssetsPathMapping lf, crlf;
  lf.Initialize("x.assetbundle,A\nx.assetbundle,B\n");
  crlf.Initialize("x.assetbundle,A\r\nx.assetbundle,B\r\n");
  // If the CR were kept, the second map would hold "A\r" and "B\r" and the lists would differ.
  EXPECT_EQ(lf.GetAllAssetNames("x.assetbundle"), crlf.GetAllAssetNames("x.assetbundle"));
  EXPECT_EQ(lf.Count(), crlf.Count());

  // Capturing starts after the two valid maps are read, so the single line belongs to the empty
  // text.
  LogCapture log;
  AssetsPathMapping empty;
  empty.Initialize("");
  EXPECT_EQ(empty.Count(), 0u);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "ResourceNameMap empty!!");
}

TEST(ResidentList, EveryLineIsABundleNameEmptyOnesIncluded) {
  // The closing line break starts one more, empty line, which is why two names give three entries.
  // Unlike the asset map, this list keeps empty lines, and blanks around a name stay as well.
  EXPECT_THAT(ParseResidentList("lua.assetbundle\r\natlas/common_spriteatlas.assetbundle\n"),
              ElementsAre("lua.assetbundle", "atlas/common_spriteatlas.assetbundle", ""));
  EXPECT_THAT(ParseResidentList(" a \n\nb"), ElementsAre(" a ", "", "b"));
}

}  // namespace
}  // namespace kingdoms
