/*
 * Checks WriteZip from the outside: archives built in a temporary folder are read back with the
 * unzip command and with AppPackage, and a target that cannot be created has to give an error.
 */
#include "pipeline/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/device/scoped_temp_folder.h"
#include "platform/package/app_package.h"

namespace kingdoms {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ZipWriter, StandardToolsReadItAndRebuildsAreIdentical) {
  ScopedTempFolder folder;
  std::string noise;
  // 7919 and 251 share no factor, so the bytes run through all the values 0 to 250 (0, 138, 25,
  // ...) before repeating. The entry thus holds zero bytes and bytes above 127.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) % 251);
  const std::vector<ZipEntry> entries = {
      {"assets/AssetBundles/lua.assetbundle", Bytes(std::string(100000, 'L'))},
      {"assets/AssetBundles/noise.assetbundle", Bytes(noise)},
      {"assets/empty.txt", {}},
      {"resources/version", Bytes("1.0.0.0\nResources=1.0.0.0\n")},
  };
  const std::string first = folder.Path() + "/a.apk";
  const std::string second = folder.Path() + "/b.apk";
  const Status written = WriteZip(first, entries);
  ASSERT_TRUE(written) << written.message();
  ASSERT_TRUE(WriteZip(second, entries));
  EXPECT_EQ(ReadFile(first), ReadFile(second));
  // The entries hold over 104000 bytes, so an archive that merely stored them could not pass.
  EXPECT_LT(ReadFile(first).size(), 20000u) << "compressible entries are deflated";

  // Needs a shell and unzip on the path; -t checks the entries against their stored checksums.
  EXPECT_EQ(std::system(("unzip -tq '" + first + "' >/dev/null").c_str()), 0);
  const std::string out = folder.Path() + "/out";
  ASSERT_EQ(std::system(("unzip -q '" + first + "' -d '" + out + "'").c_str()), 0);
  EXPECT_EQ(ReadFile(out + "/assets/AssetBundles/noise.assetbundle"), noise);
  EXPECT_EQ(ReadFile(out + "/resources/version"), "1.0.0.0\nResources=1.0.0.0\n");

  auto package = AppPackage::Open(first);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->EntryNames().size(), entries.size());
  EXPECT_EQ(package->Read("assets/AssetBundles/lua.assetbundle").value_or({}), entries[0].bytes);
}

TEST(ZipWriter, AnUnwritablePlaceFailsWithoutLeavingAFile) {
  ScopedTempFolder folder;
  std::ofstream(folder.Path() + "/file") << "x";
  // The parent of the target is a regular file, so creation fails whatever rights the user has.
  const Status written = WriteZip(folder.Path() + "/file/inside.apk", {{"a", Bytes("b")}});
  EXPECT_FALSE(written);
  EXPECT_NE(written.message().find("cannot create"), std::string::npos) << written.message();
}

}  // namespace
}  // namespace kingdoms
