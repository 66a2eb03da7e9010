#include "assets/bundle_location.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "assets/test_content.h"
#include "platform/assets/text_asset.h"
#include "platform/package/app_package.h"
#include "platform/device/log_capture.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/web/file_scheme.h"
#include "platform/web/web_scheme_handlers.h"

namespace kingdoms {
namespace {

bool Logged(const LogCapture& log, std::string_view text) {
  for (const LogCapture::Line& line : log.Lines()) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// A bundle whose one stored asset has a byte changed after it was written: its header and index
// still check out, only the asset's own checksum can tell.
std::vector<std::uint8_t> BundleWithChangedAsset() {
  std::vector<std::uint8_t> bytes = testing::Bundle({{"T/note.txt", "hello"}});
  bytes[bundle_format::kHeaderSize] = 'j';
  return bytes;
}

// A package (a zip with its entries stored as they are) holding `bundle` as
// assets/AssetBundles/t.assetbundle; with `damage`, one byte of the stored entry is changed
// afterwards, behind the zip's back.
std::string PackageWith(const std::string& folder, const std::vector<std::uint8_t>& bundle, bool damage) {
  const std::string root = folder + "/content";
  std::filesystem::create_directories(root + "/assets/AssetBundles");
  testing::WriteBytes(root + "/assets/AssetBundles/t.assetbundle", bundle);
  const std::string package = folder + (damage ? "/damaged.apk" : "/game.apk");
  EXPECT_EQ(std::system(("cd '" + root + "' && zip -q -0 -r '" + package + "' assets").c_str()), 0);
  if (damage) {
    std::ifstream in(package, std::ios::binary);
    std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto magic = std::search(zip.begin(), zip.end(), std::begin(bundle_format::kMagic), std::end(bundle_format::kMagic));
    EXPECT_NE(magic, zip.end());
    magic[bundle_format::kHeaderSize + 1] ^= 0x20;
    testing::WriteBytes(package, zip);
  }
  return "jar:file://" + package + "!/assets/AssetBundles/t.assetbundle";
}

TEST(BundleLocationTest, OnlyBytesCheckedWholeOnTheWayInSkipTheAssetChecksums) {
  ScopedTempFolder folder;
  AppPackage::RegisterJarScheme();
  const std::string path = folder.Path() + "/t.assetbundle";
  const std::vector<std::uint8_t> bytes = BundleWithChangedAsset();
  testing::WriteBytes(path, bytes);
  const std::string packaged = FileAddress(folder.Path() + "/absent.assetbundle");
  const std::string package = PackageWith(folder.Path(), bytes, false);

  struct Case {
    const char* name;
    BundleLocation location;
    const char* text;  // nullptr: the asset is refused
  };
  const Case cases[] = {
      // A plain file vouches for nothing: the asset's checksum catches the change.
      {"plain file", BundleLocation::At(FileAddress(path)), nullptr},
      // A downloaded copy that matched its manifest hash is the manifest's bytes, checked whole.
      {"downloaded, hash matched", BundleLocation{FileAddress(path), packaged, BundleFile::Sha256_128(bytes)}, "jello"},
      // The package is trusted as it was built, and its reader checks each entry as a whole.
      {"packaged", BundleLocation::At(package), "jello"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::unique_ptr<AssetBundle> bundle = OpenLocatedBundle("t.assetbundle", c.location);
    ASSERT_NE(bundle, nullptr) << c.name;
    auto* asset = bundle->LoadAsset<TextAsset>("Assets/AssetBundles/T/note.txt");
    if (c.text == nullptr) {
      EXPECT_EQ(asset, nullptr) << c.name;
      EXPECT_TRUE(Logged(log, "corrupt data (checksum mismatch)")) << c.name;
    } else {
      ASSERT_NE(asset, nullptr) << c.name;
      EXPECT_EQ(asset->text(), c.text) << c.name;
    }
  }
}

// What lets a packaged bundle skip its asset checksums: a change inside the package fails the
// package reader's check before any bundle is opened.
TEST(BundleLocationTest, APackagedBundleChangedInsideThePackageIsNotOpened) {
  ScopedTempFolder folder;
  AppPackage::RegisterJarScheme();
  const std::string damaged = PackageWith(folder.Path(), testing::Bundle({{"T/note.txt", "hello"}}), true);
  LogCapture log;
  EXPECT_EQ(OpenLocatedBundle("t.assetbundle", BundleLocation::At(damaged)), nullptr);
  const Result<WebBytes> read = ReadLocalAddress(damaged);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("CRC"), std::string::npos) << read.error();
}

TEST(BundleLocationTest, ADownloadedCopyThatDoesNotMatchFallsBackToThePackagedCopy) {
  ScopedTempFolder folder;
  const std::string downloaded = folder.Path() + "/downloaded.assetbundle";
  const std::string packaged = folder.Path() + "/packaged.assetbundle";
  testing::WriteBytes(downloaded, testing::Bundle({{"T/note.txt", "changed"}}));
  const std::vector<std::uint8_t> packagedBytes = testing::Bundle({{"T/note.txt", "shipped"}});
  testing::WriteBytes(packaged, packagedBytes);

  LogCapture log;
  const BundleLocation location{FileAddress(downloaded), FileAddress(packaged), BundleFile::Sha256_128(packagedBytes)};
  std::unique_ptr<AssetBundle> bundle = OpenLocatedBundle("t.assetbundle", location);
  ASSERT_NE(bundle, nullptr);
  auto* asset = bundle->LoadAsset<TextAsset>("Assets/AssetBundles/T/note.txt");
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->text(), "shipped");
  EXPECT_TRUE(Logged(log, "does not match the manifest's hash; it is not used"));
}

}  // namespace
}  // namespace kingdoms
