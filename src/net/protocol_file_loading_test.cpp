// The schema load from a real content set: bundles, asset map and signed manifest, read by the
// asset bundle manager under the deterministic player.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "assets/asset_manager_fixture.h"
#include "net/protocol_mgr.h"

namespace kingdoms {
namespace {

using ::testing::IsEmpty;

constexpr const char* kSchema = R"({
  "struct": {"Item": {"id": "uint32", "count": "uint16"}},
  "encode": {"1001": {"name": "string", "items": ["Item"]}},
  "decode": {"1002": "Item"}
})";

class ProtocolFileLoadingTest : public testing::AssetManagerFixture {
 protected:
  // Adds a bundle that holds the schema asset as `text` of kind `type` (none: no such asset),
  // starts the manager and runs the load to its end.
  void Load(ProtocolMgr& mgr, std::optional<std::string> text, AssetType type = AssetType::TextAsset) {
    if (text) {
      std::vector<testing::TestBundle> content = bundles_;
      content.push_back({"config.assetbundle", {{"Config/ptcl.json", *text}}, {}});
      WriteContent(packaged_, content);
      // Packaged bundles are trusted as the package is (no hash check), so the bundle may be
      // replaced by one whose asset has another kind.
      if (type != AssetType::TextAsset) {
        WriteBytes(packaged_ + "/config.assetbundle", Bundle({{"Config/ptcl.json", *text}}, type));
      }
    }
    Start();
    errors.clear();
    RoutineHandle load = host->StartRoutine(mgr.LoadProtocolFile());
    ASSERT_TRUE(StepUntil([&] { return !load.IsRunning(); }));
  }
};

TEST_F(ProtocolFileLoadingTest, BuildsTheTablesFromTheTextAsset) {
  ProtocolMgr mgr;
  Load(mgr, kSchema);
  EXPECT_THAT(errors, IsEmpty());
  ASSERT_TRUE(mgr.GetAllCTS().has_value());
  EXPECT_TRUE(mgr.GetAllCTS()->contains(1001));
  ASSERT_TRUE(mgr.GetAllSTC().has_value());
  EXPECT_EQ(mgr.GetAllSTC()->at(1002)->items().size(), 2u);
  ASSERT_NE(mgr.GetStruct("Item"), nullptr);
}

// Every failure of the load itself leaves the tables as an earlier load made them.
TEST_F(ProtocolFileLoadingTest, AFailedLoadLogsAndKeepsTheTables) {
  struct Case {
    const char* label;
    std::optional<std::string> text;
    AssetType type;
    std::string error;
  };
  const Case cases[] = {
      {"no bundle holds the asset", std::nullopt, AssetType::TextAsset, "loca ptcl.json err : "},
      {"the asset is not a text", std::string(R"({"struct": {}})"), AssetType::DataAsset, "loca ptcl.json err : "},
      {"empty text", std::string(), AssetType::TextAsset, "Json text is null"},
      {"text that does not parse", std::string(R"({"struct": )"), AssetType::TextAsset, "Load json error:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProtocolMgr mgr;
    ASSERT_TRUE(mgr.Init(R"({"struct": {"Old": {"a": "uint8"}}, "encode": {"1": "Old"}, "decode": {"2": "Old"}})"));
    Load(mgr, c.text, c.type);
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors.back(), ::testing::StartsWith(c.error));
    if (c.error == "loca ptcl.json err : ") {
      EXPECT_EQ(errors.back(), c.error) << "the placeholder stays empty";
    }
    EXPECT_NE(mgr.GetStruct("Old"), nullptr);
    EXPECT_TRUE(mgr.GetAllCTS()->contains(1));
    EXPECT_TRUE(mgr.GetAllSTC()->contains(2));
    player.world().DestroyEverything();
    manager = AssetBundleManager::Instance();
    host = GameObject::Create("Host")->AddComponent<testing::Host>();
  }
}

// A section that fails ends the load there: the sections before it are replaced, the later ones
// stay as they were.
TEST_F(ProtocolFileLoadingTest, ASectionThatFailsKeepsTheLaterTablesAsTheyWere) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {"Old": {"a": "uint8"}}, "encode": {"1": "Old"}, "decode": {"2": "Old"}})"));
  Load(mgr, R"({"struct": {"New": {"b": "uint8"}}, "encode": {"5": "Missing"}, "decode": {"6": "New"}})");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "can not find struct of Missing");
  EXPECT_EQ(errors.back(), "protocol error dateKey:5");
  EXPECT_NE(mgr.GetStruct("New"), nullptr);
  EXPECT_EQ(mgr.GetStruct("Old"), nullptr);
  EXPECT_TRUE(mgr.GetAllCTS()->contains(1));
  EXPECT_TRUE(mgr.GetAllSTC()->contains(2));
}

}  // namespace
}  // namespace kingdoms
