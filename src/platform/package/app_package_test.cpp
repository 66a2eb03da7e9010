#include "platform/package/app_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/device/log_capture.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<absent>");
}

// A package made by Info-ZIP's zip: one stored and several deflated entries.
class AppPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = fs::path(folder_.Path()) / "content";
    fs::create_directories(root / "assets/AssetBundles/ui");
    std::ofstream(root / "assets/AssetBundles/lua.assetbundle") << std::string(50000, 'L');
    std::ofstream(root / "assets/AssetBundles/ui/main_prefab.assetbundle") << "panel";
    std::ofstream(root / "assets/version.txt") << "1.0.0.1";
    packagePath_ = folder_.Path() + "/game.apk";
    const std::string command = "cd '" + root.string() + "' && zip -q -r '" + packagePath_ +
                                "' assets/AssetBundles assets/version.txt -x assets/version.txt && zip -q -0 '" +
                                packagePath_ + "' assets/version.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  ScopedTempFolder folder_;
  std::string packagePath_;
};

TEST_F(AppPackageTest, ListsAndReadsStoredAndDeflatedEntries) {
  auto package = AppPackage::Open(packagePath_);
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(package->Contains("assets/AssetBundles/lua.assetbundle"));
  EXPECT_TRUE(package->Contains("assets/version.txt"));
  EXPECT_FALSE(package->Contains("assets/AssetBundles/ui")) << "folders are not entries";
  EXPECT_EQ(Text(package->Read("assets/AssetBundles/lua.assetbundle")), std::string(50000, 'L'));
  EXPECT_EQ(Text(package->Read("assets/AssetBundles/ui/main_prefab.assetbundle")), "panel");
  EXPECT_EQ(Text(package->Read("assets/version.txt")), "1.0.0.1");

  std::string error;
  EXPECT_FALSE(package->Read("assets/missing.txt", &error).has_value());
  EXPECT_EQ(error, "No entry assets/missing.txt in " + packagePath_);
}

TEST_F(AppPackageTest, JarAddressesNameEntries) {
  struct Case {
    const char* address;
    const char* package;
    const char* entry;
  };
  const Case valid[] = {
      {"jar:file:///data/app/game.apk!/assets/AssetBundles/lua.assetbundle", "/data/app/game.apk",
       "assets/AssetBundles/lua.assetbundle"},
      {"jar:file:///my%20games/a.apk!/assets/x%2By", "/my games/a.apk", "assets/x+y"},
  };
  for (const Case& c : valid) {
    const auto parsed = AppPackage::ParseJarAddress(c.address);
    ASSERT_TRUE(parsed.has_value()) << c.address;
    EXPECT_EQ(parsed->packagePath, c.package);
    EXPECT_EQ(parsed->entry, c.entry);
  }
  for (const char* invalid : {"file:///a.apk!/x", "jar:file:///a.apk", "jar:file://!/x", "jar:file:///a.apk!/",
                              "jar:file:///a%00b.apk!/x"}) {
    EXPECT_FALSE(AppPackage::ParseJarAddress(invalid).has_value()) << invalid;
  }

  auto package = AppPackage::Open(packagePath_);
  ASSERT_NE(package, nullptr);
  std::string error;
  EXPECT_EQ(Text(AppPackage::ReadJarAddress(package->JarUrl("assets/version.txt"), &error)), "1.0.0.1");
  EXPECT_FALSE(AppPackage::ReadJarAddress("jar:file://" + folder_.Path() + "/none.apk!/assets/x", &error));
  EXPECT_EQ(error, "Cannot open package " + folder_.Path() + "/none.apk");
}

TEST_F(AppPackageTest, NotAZipOrATruncatedOneOpensAsAbsent) {
  LogCapture log;
  const std::string notZip = folder_.Path() + "/plain.apk";
  std::ofstream(notZip) << "this is not an archive";
  EXPECT_EQ(AppPackage::Open(notZip), nullptr);
  EXPECT_EQ(AppPackage::Open(folder_.Path() + "/missing.apk"), nullptr);

  // Every prefix of the package fails cleanly: absent, or open with reads that fail.
  std::ifstream in(packagePath_, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = folder_.Path() + "/cut.apk";
  for (size_t length = 0; length < whole.size(); length += 97) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
    if (auto package = AppPackage::Open(cut)) {
      for (const std::string& name : package->EntryNames()) (void)package->Read(name);
    }
  }
  EXPECT_GE(log.Lines().size(), 2u);
}

}  // namespace
}  // namespace kingdoms
