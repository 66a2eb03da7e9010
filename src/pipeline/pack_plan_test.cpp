/*
 * Checks the rule parser on literal texts and the planner on a small folder written to a temporary
 * place. Parser cases compare rules and error texts with their line numbers, so a change of
 * wording shows up here. The planner case feeds parsed rules into the plan and then reads the
 * plan's map text back through the runtime mapping, which ties the written format to its reader.
 */
#include "pipeline/pack_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/assets_path_mapping.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

TEST(PackRules, ParsesKindsResidentAndRefusesBadLines) {
  const auto parsed = ParsePackRules(
      "# bundles of the sample game\n"
      "folder Lua resident\n"
      "each UI/Prefabs/   # one bundle per template\n"
      "\n"
      "file Config/ptcl.json\n"
      "pack Sounds\n"
      "file\n"
      "folder ../outside\n"
      "folder /etc\n"
      "file a b\n");
  ASSERT_EQ(parsed.rules.size(), 3u);
  EXPECT_EQ(parsed.rules[0].kind, PackRule::Kind::Folder);
  EXPECT_TRUE(parsed.rules[0].resident);
  EXPECT_EQ(parsed.rules[1].path, "UI/Prefabs");
  EXPECT_EQ(parsed.rules[1].kind, PackRule::Kind::Each);
  EXPECT_EQ(parsed.rules[2].line, 5);
  EXPECT_THAT(parsed.errors,
              ElementsAre("line 6: unknown kind 'pack' (folder, each, file or exclude)", "line 7: expected '<kind> <path> [resident]'",
                          "line 8: the path must stay inside the content folder: ../outside",
                          "line 9: the path must stay inside the content folder: /etc",
                          "line 10: expected '<kind> <path> [resident]'"));
  EXPECT_TRUE(ParsePackRules("").rules.empty());
}

TEST(PackRules, QuotedPathsByteOrderMarkExclusionsAndPathsTheSystemWouldCut) {
  // The byte order mark is its own literal because a hex escape would take the "f" of "file" as
  // another digit. The length 14 keeps the zero byte, at which a plain C string would end after
  // "folder Lua".
  const auto parsed = ParsePackRules(
      "\xEF\xBB\xBF" "file \"Sound/bgm 1.ogg\" resident # a blank in the name\n"
      "file \"Texts/#1 \\\"quoted\\\".txt\"\n"
      "exclude *.psd\n"
      "exclude a/b\n"
      "file \"unclosed\n" +
      std::string("folder Lua\0/x\n", 14) + "folder \"tab\there\"\n");
  ASSERT_EQ(parsed.rules.size(), 2u);
  EXPECT_EQ(parsed.rules[0].path, "Sound/bgm 1.ogg");
  EXPECT_TRUE(parsed.rules[0].resident);
  EXPECT_EQ(parsed.rules[1].path, "Texts/#1 \"quoted\".txt");
  EXPECT_THAT(parsed.excludes, ElementsAre("*.psd"));
  EXPECT_THAT(parsed.errors,
              ElementsAre("line 4: expected 'exclude <name pattern>' (a pattern for one name, no '/')",
                          "line 5: a quote is not closed",
                          "line 6: the path must stay inside the content folder: " + std::string("Lua\0/x", 6),
                          "line 7: the path must stay inside the content folder: tab\there"));
}

class PackPlanTest : public ::testing::Test {
 protected:
  // The planner looks at names and file kinds, not content, so one letter is enough.
  void Write(const std::string& relative, const std::string& text = "x") {
    const fs::path path = fs::path(folder_.Path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  ScopedTempFolder folder_;
};

TEST_F(PackPlanTest, BundlesAssetOrderMapAndResidentList) {
  Write("Lua/Game/Main.lua");
  Write("Lua/Common/Main.lua");
  Write("Lua/Common/readme.txt");
  Write("UI/Prefabs/Main Panel.prefab");
  Write("UI/Prefabs/Login.prefab");
  Write("Config/ptcl.json");
  // Covered by no rule, so it must be absent from the map.
  Write("Unlisted/secret.txt");
  const auto rules = ParsePackRules(
      "folder Lua resident\n"
      "each UI/Prefabs\n"
      "file Config/ptcl.json\n"
      "file Lua/Common/readme.txt\n"
      "folder Missing\n");
  const PackPlan plan = MakePackPlan(folder_.Path(), rules.rules);

  ASSERT_EQ(plan.bundles.count("lua.assetbundle"), 1u);
  std::vector<std::string> lua;
  for (const auto& a : plan.bundles.at("lua.assetbundle")) lua.push_back(a.packagePath);
  // Byte order puts "M" (0x4D) before "r" (0x72), and the scripts carry their added ".bytes".
  EXPECT_THAT(lua, ElementsAre("Lua/Common/Main.lua.bytes", "Lua/Common/readme.txt", "Lua/Game/Main.lua.bytes"))
      << "a file claimed by an earlier rule stays there";
  EXPECT_TRUE(plan.bundles.at("lua.assetbundle")[0].isScript);
  EXPECT_FALSE(plan.bundles.at("lua.assetbundle")[1].isScript);
  // The blank is dropped, the dot becomes "_" and the case is lowered.
  EXPECT_EQ(plan.bundles.count("ui/prefabs/mainpanel_prefab.assetbundle"), 1u);
  EXPECT_EQ(plan.bundles.count("config/ptcl_json.assetbundle"), 1u);
  EXPECT_THAT(plan.errors, ElementsAre("line 5: no folder Missing"));
  EXPECT_EQ(plan.ResidentListText(), "lua.assetbundle");

  // The map the plan writes reads back through the runtime's own parser, in the same order.
  AssetsPathMapping map;
  map.Initialize(plan.AssetsMapText());
  EXPECT_THAT(map.GetAllAssetNames("lua.assetbundle"),
              ElementsAre("Lua/Common/Main.lua.bytes", "Lua/Common/readme.txt", "Lua/Game/Main.lua.bytes"));
  EXPECT_EQ(map.GetAssetBundleName("UI/Prefabs/Login.prefab"), "ui/prefabs/login_prefab.assetbundle");
  EXPECT_EQ(map.GetAssetBundleName("Unlisted/secret.txt"), std::nullopt);
  EXPECT_EQ(MakePackPlan(folder_.Path(), rules.rules).AssetsMapText(), plan.AssetsMapText()) << "deterministic";
}

}  // namespace
}  // namespace kingdoms
