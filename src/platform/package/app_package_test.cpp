/*
 * Checks the package reader against real zips made by the zip command and against hand-built ones
 * whose sizes lie. The fixture builds a small package in a temporary folder for each test; the
 * tests then list and read it, address it by jar URL, and cut it short at many lengths.
 * ZipClaiming writes a zip byte by byte, because the claimed size has to differ from what the data
 * inflates to.
 */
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

// A failed read becomes a marker text, so a comparison reports it as a mismatch instead of
// touching a value that is not there.
std::string Text(const Result<std::vector<std::uint8_t>>& bytes) {
  return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string("<absent>");
}

// A package made by Info-ZIP's zip: one stored and several deflated entries.
class AppPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = fs::path(folder_.Path()) / "content";
    fs::create_directories(root / "assets/AssetBundles/ui");
    // Each stream is a temporary, closed at the end of its statement, so the contents are on disk
    // before zip runs.
    std::ofstream(root / "assets/AssetBundles/lua.assetbundle") << std::string(50000, 'L');
    std::ofstream(root / "assets/AssetBundles/ui/main_prefab.assetbundle") << "panel";
    std::ofstream(root / "assets/version.txt") << "1.0.0.1";
    packagePath_ = folder_.Path() + "/game.apk";
    // Two runs on one archive: the first leaves version.txt out, and the second adds it with -0,
    // which stores it uncompressed. This gives Read both storage methods to handle.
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

  const auto missing = package->Read("assets/missing.txt");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No entry assets/missing.txt in " + packagePath_);
}

TEST_F(AppPackageTest, JarAddressesNameEntries) {
  struct Case {
    const char* address;
    const char* package;
    const char* entry;
  };
  // The second row shows decoding on both sides of "!/": "%20" becomes a space in the package path
  // and "%2B" a plus sign in the entry.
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
  // In order: another scheme, no "!/", an empty package path, an empty entry, and a NUL in the
  // decoded path.
  for (const char* invalid : {"file:///a.apk!/x", "jar:file:///a.apk", "jar:file://!/x", "jar:file:///a.apk!/",
                              "jar:file:///a%00b.apk!/x"}) {
    EXPECT_FALSE(AppPackage::ParseJarAddress(invalid).has_value()) << invalid;
  }

  auto package = AppPackage::Open(packagePath_);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(Text(AppPackage::ReadJarAddress(package->JarUrl("assets/version.txt"))), "1.0.0.1");
  const auto none = AppPackage::ReadJarAddress("jar:file://" + folder_.Path() + "/none.apk!/assets/x");
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Cannot open package " + folder_.Path() + "/none.apk");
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
  // Steps of 97 bytes sample the cut points, from the empty file up to nearly the whole one,
  // without opening the package once per byte.
  for (size_t length = 0; length < whole.size(); length += 97) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
    if (auto package = AppPackage::Open(cut)) {
      // The outcome of a read is left open, since it depends on where the cut fell; the loop only
      // requires that the calls return.
      for (const std::string& name : package->EntryNames()) package->Read(name).IgnoreError();
    }
  }
  // The plain text file and the missing file each log one line, so two is the least there can be,
  // whatever the cut files add.
  EXPECT_GE(log.Lines().size(), 2u);
}

// A zip of one deflated entry, "hello", whose zip64 sizes claim `claimed` inflated bytes.
std::string ZipClaiming(std::uint64_t claimed) {
  std::string zip;
  // The format is little-endian: u16 writes the low byte first, and u32 and u64 write their low
  // half first.
  auto u16 = [&](std::uint32_t v) { zip += static_cast<char>(v & 0xff), zip += static_cast<char>(v >> 8 & 0xff); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
  auto u64 = [&](std::uint64_t v) { u32(static_cast<std::uint32_t>(v)), u32(static_cast<std::uint32_t>(v >> 32)); };
  const std::string name = "assets/x";
  // The explicit length keeps the final zero byte, which a plain C string would drop.
  const std::string deflated("\xcb\x48\xcd\xc9\xc9\x07\x00", 7);  // raw deflate of "hello"
  const std::uint32_t crc = 0x3610a686;
  // The sizes take 16 bytes, and tag and length another 4, which is the extra length of 20 written
  // in both headers. The 32-bit size fields hold 0xffffffff to send the reader here.
  auto zip64Sizes = [&] { u16(0x0001), u16(16), u64(claimed), u64(deflated.size()); };
  u32(0x04034b50), u16(45), u16(0), u16(8), u16(0), u16(0), u32(crc), u32(0xffffffff), u32(0xffffffff);
  u16(static_cast<std::uint32_t>(name.size())), u16(20);
  zip += name;
  zip64Sizes();
  zip += deflated;
  // The directory starts after the local header, name, extra and data: 30 + 8 + 20 + 7 = 65.
  const std::uint32_t directory = static_cast<std::uint32_t>(zip.size());
  u32(0x02014b50), u16(45), u16(45), u16(0), u16(8), u16(0), u16(0), u32(crc), u32(0xffffffff), u32(0xffffffff);
  u16(static_cast<std::uint32_t>(name.size())), u16(20), u16(0), u16(0), u16(0), u32(0), u32(0);
  zip += name;
  zip64Sizes();
  // Measured once the directory is complete: 46 + 8 + 20 = 74 bytes.
  const std::uint32_t directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
  u32(0x06054b50), u16(0), u16(0), u16(1), u16(1), u32(directorySize), u32(directory), u16(0);
  return zip;
}

TEST_F(AppPackageTest, AClaimedEntrySizeIsNeverTrusted) {
  LogCapture log;
  const std::string path = folder_.Path() + "/claims.apk";
  const struct {
    std::uint64_t claimed;
    const char* text;  // nullptr: refused as damaged
  } cases[] = {
      {5, "hello"},
      {std::uint64_t{16} << 40, nullptr},  // 16 TiB
      {0xfffffffe, nullptr},
      {2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claimed);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ZipClaiming(c.claimed);
    auto package = AppPackage::Open(path);
    // Opening succeeds whatever the claim, because Open skips over the data without judging its
    // size.
    ASSERT_NE(package, nullptr);
    const auto read = package->Read("assets/x");
    if (c.text != nullptr) {
      EXPECT_EQ(Text(read), c.text);
    } else {
      // Five bytes cannot cross the 1 GiB cap, so for the two huge claims the refusal comes from
      // the status libarchive returns, not from the size check. Only the start of the message is
      // compared, as the reason can differ.
      EXPECT_FALSE(read.ok());
      EXPECT_TRUE(read.error().starts_with("Cannot read assets/x in " + path + ": ")) << read.error();
    }
  }
}

}  // namespace
}  // namespace kingdoms
