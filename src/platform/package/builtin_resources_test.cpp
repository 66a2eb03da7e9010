/*
 * Runs the built-in resource loads against a small zipped package holding a text, a good template
 * and a broken one. The steps depend on order, because the package is process-wide state: loads
 * before SetPackage must answer absent, and the test clears the package when done.
 */
#include "platform/package/builtin_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/assets/object_template.h"
#include "platform/core/core_test_support.h"
#include "platform/core/transform.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

using BuiltinResourcesTest = testing::PlayerTest;

TEST_F(BuiltinResourcesTest, LoadByNameFromThePackage) {
  ScopedTempFolder folder;
  const std::string root = folder.Path() + "/c";
  std::filesystem::create_directories(root + "/resources/UI");
  std::ofstream(root + "/resources/version") << "1.0.0.0\nResources=1.0.0.3\n";
  std::ofstream(root + "/resources/UI/UILaunch.prefab") << R"({"name": "UILaunch", "children": [{"name": "Progress"}]})";
  // A lone brace is unfinished JSON, so the entry is found but does not decode.
  std::ofstream(root + "/resources/UI/Broken.prefab") << "{";
  ASSERT_EQ(std::system(("cd '" + root + "' && zip -q -r '" + folder.Path() + "/game.apk' resources").c_str()), 0);

  EXPECT_EQ(BuiltinResources::LoadText("version"), std::nullopt) << "no package set yet";
  BuiltinResources::SetPackage(AppPackage::Open(folder.Path() + "/game.apk"));
  EXPECT_EQ(BuiltinResources::LoadText("version"), "1.0.0.0\nResources=1.0.0.3\n");
  EXPECT_EQ(BuiltinResources::LoadText("missing"), std::nullopt);

  ObjectTemplate* launch = BuiltinResources::LoadTemplate("UI/UILaunch");
  ASSERT_NE(launch, nullptr);
  // The same pointer shows that the second call was answered from the cache.
  EXPECT_EQ(BuiltinResources::LoadTemplate("UI/UILaunch"), launch) << "read once";
  GameObject* screen = launch->Instantiate();
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->transform()->Find("Progress"), nullptr);
  EXPECT_EQ(BuiltinResources::LoadTemplate("UI/Broken"), nullptr);
  EXPECT_EQ(BuiltinResources::LoadTemplate("UI/None"), nullptr);
  EXPECT_FALSE(errors.empty());
  // The state outlives the test, so it is reset here; otherwise later tests would see a package
  // whose file is gone with the temporary folder.
  BuiltinResources::SetPackage(nullptr);
}

}  // namespace
}  // namespace kingdoms
