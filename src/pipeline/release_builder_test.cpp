/*
 * Runs AddRelease on small made-up builds in a temporary folder and checks the files it leaves.
 * The first test adds three releases in a row, then plays the client by unpacking the archives and
 * comparing the result with the build. The second checks that refused inputs leave version.cfg
 * alone. The pack is also examined with the unzip command, which has to be installed, so its
 * layout is judged by a tool other than ZipHelper.
 */
#include "pipeline/release_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "download/zip_helper.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement, so the text is on file before
// the next step reads it.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}
// A missing file gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Returns what the command prints to standard output. If the pipe cannot be opened the result is
// empty, and the comparison in the test fails.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

// Each test gets its own temporary folder. `release` is initialised from `temp`, so `temp` has to
// be declared before it.
class ReleaseBuilderTest : public ::testing::Test {
 protected:
  // A build folder as `kingdoms-pack build` leaves it, with `bundles` as name -> content.
  std::string Build(const std::string& name, const std::vector<std::pair<std::string, std::string>>& bundles) {
    const fs::path folder = fs::path(temp.Path()) / name;
    for (const auto& [file, content] : bundles) WriteFile(folder / "AssetBundles" / file, content);
    return folder.string();
  }
  ReleaseInputs Inputs(const std::string& build, const std::string& version) const {
    // Filled by position in the field order of ReleaseInputs; most fields are strings, so swapping
    // two of them would still compile. The log switch is false, unlike its default, so the
    // config.cfg check shows that the given value is written.
    return {build, release, "1.0.0.1", version, "http://cdn/stable/", "http://cdn/beta/", "http://cdn/dev/", false};
  }

  ScopedTempFolder temp;
  const std::string release = temp.Path() + "/release";
};

TEST_F(ReleaseBuilderTest, ReleasesChainPacksOfWhatChangedAndTheClientLayout) {
  const std::string first = Build("b1", {{"AssetBundles", "manifest 1"}, {"AssetBundles.sig", "sig 1"},
                                          {"lua.assetbundle", "scripts 1"}, {"config.assetbundle", "config"}});
  Result<ReleaseOutcome> one = AddRelease(Inputs(first, "1.0.0.1"));
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(one->previousVersion, "");
  // The first release has nothing to differ from, so no pack line is written.
  EXPECT_EQ(ReadFile(release + "/res/updates.cfg"), "");
  EXPECT_EQ(ReadFile(release + "/res/version.cfg"), "Program=1.0.0.1\nResources=1.0.0.1\n");
  EXPECT_EQ(ReadFile(release + "/config.cfg"),
            "stable_cdnres_path=http://cdn/stable/\nbeta_cdnres_path=http://cdn/beta/\n"
            "dev_cdnres_path=http://cdn/dev/\nislogEnabled=false\n");

  const std::string second = Build("b2", {{"AssetBundles", "manifest 2"}, {"AssetBundles.sig", "sig 2"},
                                           {"lua.assetbundle", "scripts 2"}, {"config.assetbundle", "config"},
                                           {"atlas/common_spriteatlas.assetbundle", "atlas"}});
  Result<ReleaseOutcome> two = AddRelease(Inputs(second, "1.0.0.2"));
  ASSERT_TRUE(two.ok()) << two.error();
  EXPECT_EQ(two->previousVersion, "1.0.0.1");
  // Of the five files, the manifest, the signature and the scripts changed and the atlas is new;
  // config.assetbundle is the same, which leaves four.
  EXPECT_EQ(two->changedFiles, 4);
  const std::string pack = release + "/res/1.0.0.1-1.0.0.2/update.zip";
  // Lists the entry names in stored order, one per line: two folders and the four changed files.
  // The order matters, as a folder has to come before the files inside it.
  EXPECT_EQ(Shell("unzip -Z1 '" + pack + "'"),
            "AssetBundles/\nAssetBundles/atlas/\nAssetBundles/AssetBundles\nAssetBundles/AssetBundles.sig\n"
            "AssetBundles/atlas/common_spriteatlas.assetbundle\nAssetBundles/lua.assetbundle\n")
      << "folders before their files; the unchanged config bundle is left out";
  EXPECT_EQ(std::system(("unzip -tq '" + pack + "' >/dev/null").c_str()), 0);

  // The pack takes a client holding the first release to the second.
  const fs::path client = fs::path(temp.Path()) / "client";
  ASSERT_TRUE(ZipHelper::DecomparessFile(release + "/res/assetbundles.zip", client.string(), "", true).ok());
  EXPECT_EQ(ReadFile(client / "AssetBundles/lua.assetbundle"), "scripts 2") << "the complete archive is the latest";
  // Start again as a client that holds only the first release.
  fs::remove_all(client);
  fs::create_directories(client);
  // Copies the contents of the build folder, so the client gets its own AssetBundles folder and
  // the pack's paths land on top of it.
  fs::copy(fs::path(first), client, fs::copy_options::recursive);
  ASSERT_TRUE(ZipHelper::DecomparessFile(pack, client.string(), "", true).ok());
  // The list includes config.assetbundle, which the pack does not carry: it has to survive from
  // the first release.
  for (const char* file : {"AssetBundles", "AssetBundles.sig", "lua.assetbundle", "config.assetbundle",
                           "atlas/common_spriteatlas.assetbundle"}) {
    EXPECT_EQ(ReadFile(client / "AssetBundles" / file), ReadFile(fs::path(second) / "AssetBundles" / file)) << file;
  }

  // This build drops three bundles; its pack line still has to follow the earlier one.
  const std::string third = Build("b3", {{"AssetBundles", "manifest 3"}, {"AssetBundles.sig", "sig 3"}});
  ASSERT_TRUE(AddRelease(Inputs(third, "1.0.0.3")).ok());
  EXPECT_EQ(ReadFile(release + "/res/updates.cfg"), "1.0.0.1-1.0.0.2\n1.0.0.2-1.0.0.3\n") << "chain order";
  EXPECT_EQ(ReadFile(release + "/res/version.cfg"), "Program=1.0.0.1\nResources=1.0.0.3\n");
}

TEST_F(ReleaseBuilderTest, RefusesReleasesTheChainCannotTake) {
  const std::string build = Build("b", {{"AssetBundles", "m"}, {"AssetBundles.sig", "s"}});
  ASSERT_TRUE(AddRelease(Inputs(build, "1.0.0.5")).ok());
  struct Case {
    const char* what;
    ReleaseInputs inputs;
  };
  // The first two fail on the order of versions and the third on the number of parts. The last has
  // a valid, newer version, so only the missing build can be the reason for its refusal.
  const std::vector<Case> cases = {
      {"the same version again", Inputs(build, "1.0.0.5")},
      {"an older version", Inputs(build, "1.0.0.4")},
      {"not four numbers", Inputs(build, "1.0.6")},
      {"not a build", Inputs(temp.Path() + "/nothing", "1.0.0.6")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(AddRelease(c.inputs).ok()) << c.what;
    EXPECT_EQ(ReadFile(release + "/res/version.cfg"), "Program=1.0.0.1\nResources=1.0.0.5\n") << c.what;
  }
}

}  // namespace
}  // namespace kingdoms
