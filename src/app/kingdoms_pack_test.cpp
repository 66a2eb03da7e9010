// kingdoms-pack run as a user runs it: every bad input ends in a clear line and a non-zero exit,
// and leaves nothing half-made behind; the documented whole run works as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "app/run_program.h"
#include "platform/assets/asset_test_files.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunProgram;

// Reads in binary so that signatures and manifests compare byte by byte. A file that cannot be
// opened gives an empty string, not an error, so two missing files compare as equal.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder with a small valid content folder ("content"), a key pair ("keys") and, on request,
// a finished build ("build") and package ("game.apk").
class PackFixture {
 public:
  // The three rules give one bundle for all of Lua, one for all of Config and one for each file in
  // UI/Prefabs. Most cases add a single bad file below one of these folders and need no rules of
  // their own.
  PackFixture() {
    Write("content/Lua/Common/Main.lua", "return {}\n");
    Write("content/Config/ptcl.json", R"({"struct": {}, "encode": {}, "decode": {}})");
    Write("content/UI/Prefabs/Login.prefab", R"({"name": "Login"})");
    Write("content/bundles.rules", "folder Lua resident\nfolder Config\neach UI/Prefabs\n");
    // The result is not checked here; if it failed, the first build would report the missing key.
    Pack({"keygen", "--out", "keys"});
  }

  const std::string& root() const { return folder_.Path(); }
  // Gives an absolute path for the test's own file calls. Arguments of the program stay relative,
  // since it runs with the root as its working folder.
  std::string At(const std::string& relative) const { return root() + "/" + relative; }

  // Makes the missing parent folders and replaces a file that exists, so cases can overwrite
  // rules, keys and built bundles with the same call.
  void Write(const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(root()) / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the program is started.
    std::ofstream(path, std::ios::binary) << text;
  }
  void WriteBytes(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    // Built from a range, so zero bytes inside the data are kept.
    Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  // Replaces the whole default rules file: a case that calls this packs only what its own text
  // names.
  void Rules(const std::string& text) { Write("content/bundles.rules", text); }

  // Puts the program's path in front of the arguments and runs it in the fixture's root, which is
  // why the cases can write paths such as build or keys/content.key.
  testing::ProgramRun Pack(std::vector<std::string> args) {
    args.insert(args.begin(), KINGDOMS_PACK_PROGRAM);
    return RunProgram(args, root());
  }
  // An ASSERT leaves only this method, not the test that called it. The failure is still recorded,
  // but the caller goes on.
  void Build() {
    const auto run = Pack({"build", "content", "--out", "build", "--key", "keys/content.key"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  // Needs no earlier Build call, as it makes the build itself. The public key is passed, so the
  // build's signature is checked and the key is stored in the package.
  void Package() {
    Build();
    const auto run = Pack({"package", "build", "--out", "game.apk", "--public-key", "keys/content.pub"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }

 private:
  ScopedTempFolder folder_;
};

// The same arguments as PackFixture::Build, for runs that are expected to fail, where Build's own
// assertion would be in the way.
const std::vector<std::string> kBuild = {"build", "content", "--out", "build", "--key", "keys/content.key"};
const std::vector<std::string> kPackage = {"package", "build", "--out", "game.apk", "--public-key", "keys/content.pub"};

// One row of the table: prepare changes a fresh fixture, args is the run under test, and the other
// fields say what must hold afterwards.
struct BadInput {
  std::string name;
  // May be null when the fixture is bad enough as it is or the fault lies in the arguments alone.
  std::function<void(PackFixture&)> prepare;
  std::vector<std::string> args;
  // 1 for a refused input, 2 for a command line that is refused before any command starts.
  int exitCode;
  // Compared as a substring, so a row may give only the part that matters and leave out the
  // program's prefix.
  std::string line;                 // a line the program must print
  std::vector<std::string> absent;  // files that must not exist afterwards
};

TEST(KingdomsPack, EveryBadInputEndsInAClearLineAndLeavesNothingHalfMade) {
  // The fixture starts without a build, so a refused first build must not leave this folder at
  // all.
  const std::vector<std::string> noBuild = {"build/AssetBundles"};
  const std::vector<BadInput> cases = {
      // Names the client cannot use.
      {"a name that is not UTF-8", [](PackFixture& f) { f.Write("content/Lua/\xff\xfe.lua", "return 1\n"); }, kBuild, 1,
       "Lua/\\xFF\\xFE.lua: the name is not UTF-8", noBuild},
      {"a comma in a name", [](PackFixture& f) { f.Write("content/Config/a,b.txt", "x"); }, kBuild, 1,
       "Config/a,b.txt: the name holds a ','", noBuild},
      {"a line break in a name", [](PackFixture& f) { f.Write("content/Config/a\nlua.assetbundle,x.txt", "x"); },
       kBuild, 1, "Config/a\\x0Alua.assetbundle,x.txt: the name holds a ','", noBuild},
      {"a file named like the generated map",
       [](PackFixture& f) {
         // Bundle names are lower case with the dot turned into an underscore, so AssetsMap.bytes
         // becomes assetsmap_bytes.assetbundle, the name the generated map takes.
         f.Write("content/AssetsMap.bytes", "x");
         // The default rules cover only folders, and this file lies at the top of the content
         // folder, so a rule has to name it.
         f.Rules("folder Lua\nfile AssetsMap.bytes\n");
       },
       kBuild, 1, "AssetsMap.bytes and the generated asset map would both be the bundle assetsmap_bytes.assetbundle",
       noBuild},
      {"a script beside its packed name",
       [](PackFixture& f) { f.Write("content/Lua/Common/Main.lua.bytes", "x"); }, kBuild, 1,
       "would both be the asset Lua/Common/Main.lua.bytes", noBuild},
      {"bundle names that differ only by blanks",
       [](PackFixture& f) {
         // Blanks are dropped from bundle names: "Main Panel.prefab" and "MainPanel.prefab" both
         // become mainpanel_prefab, although they are two files on disk.
         f.Write("content/UI/Prefabs/Main Panel.prefab", "{}");
         f.Write("content/UI/Prefabs/MainPanel.prefab", "{}");
       },
       kBuild, 1, "would both be the bundle ui/prefabs/mainpanel_prefab.assetbundle", noBuild},
      {"folder rules that differ only by case",
       [](PackFixture& f) {
         // Needs a file system that tells upper and lower case apart; otherwise both files would
         // land in one folder.
         f.Write("content/texts/a.txt", "x");
         f.Write("content/Texts/b.txt", "x");
         f.Rules("folder Texts\nfolder texts\n");
       },
       kBuild, 1, "texts and Texts would both be the bundle texts.assetbundle", noBuild},
      // Content outside the content folder.
      {"a rule naming a link to a file outside",
       [](PackFixture& f) {
         // Lies in the fixture's root, beside the content folder and not in it.
         f.Write("secret.txt", "secret");
         fs::create_symlink(f.At("secret.txt"), f.At("content/Config/link.txt"));
         // The rule names the link itself, so the message can point at the line of the rules file.
         f.Rules("file Config/link.txt\n");
       },
       kBuild, 1, "line 1: Config/link.txt resolves outside the content folder", noBuild},
      {"a rule naming a folder that is a link outside",
       [](PackFixture& f) {
         f.Write("outside/secret.txt", "secret");
         // Here the rule's folder is the link, so the refusal concerns the folder and not a file
         // found in it.
         fs::create_directory_symlink(f.At("outside"), f.At("content/Outside"));
         f.Rules("folder Outside\n");
       },
       kBuild, 1, "line 1: Outside resolves outside the content folder", noBuild},
      {"a link outside inside a packed folder",
       [](PackFixture& f) {
         f.Write("secret.txt", "secret");
         // No rule names this link. It turns up while the Lua folder of the default rules is
         // walked, so the message gives the link's path and no line number.
         fs::create_symlink(f.At("secret.txt"), f.At("content/Lua/secret.lua"));
       },
       kBuild, 1, "the link Lua/secret.lua resolves outside the content folder", noBuild},
      // Content the client would refuse at load time.
      {"a template that is not JSON", [](PackFixture& f) { f.Write("content/UI/Prefabs/Bad.prefab", "{\"name\": "); },
       kBuild, 1, "UI/Prefabs/Bad.prefab: not valid JSON", noBuild},
      {"a template nested too deep",
       [](PackFixture& f) { f.Write("content/UI/Prefabs/Deep.prefab", std::string(20000, '[') + std::string(20000, ']')); },
       kBuild, 1, "UI/Prefabs/Deep.prefab: JSON nested deeper than 256 levels", noBuild},
      {"a picture that does not decode", [](PackFixture& f) { f.Write("content/Config/icon.png", "not a picture"); },
       kBuild, 1, "Config/icon.png:", noBuild},
      {"a picture over the size limit",
       [](PackFixture& f) { f.WriteBytes("content/Config/wide.png", testing::MakePng(9000, 1)); }, kBuild, 1,
       "Config/wide.png:", noBuild},
      {"an asset over the size limit",
       [](PackFixture& f) {
         // resize_file needs a file that exists, so an empty one is made first.
         f.Write("content/Config/huge.bin", "");
         // The limit is 1024 MiB, or 2^30 = 1073741824 bytes; one byte more is the smallest size
         // that must be refused.
         fs::resize_file(f.At("content/Config/huge.bin"), (std::uintmax_t{1} << 30) + 1);  // sparse: no disk used
       },
       kBuild, 1, "Config/huge.bin: larger than an asset may be (1024 MiB)", noBuild},
      {"a script with a syntax error", [](PackFixture& f) { f.Write("content/Lua/Bad.lua", "local = 1\n"); }, kBuild,
       1, "Lua/Bad.lua.bytes: Lua/Bad.lua:1: <name> expected near '='", noBuild},
      {"a precompiled script", [](PackFixture& f) { f.Write("content/Lua/Compiled.lua", "\x1bLuaT\x00\x19\x93"); },
       kBuild, 1, "Lua/Compiled.lua.bytes: a precompiled Lua chunk", noBuild},
      // Rules, keys and files named on the command line.
      {"a rules line it cannot read", [](PackFixture& f) { f.Rules("folder Lua\npack Sounds\n"); }, kBuild, 1,
       "rules: line 2: unknown kind 'pack'", noBuild},
      {"an unclosed quote", [](PackFixture& f) { f.Rules("file \"Lua/Common/Main.lua\n"); }, kBuild, 1,
       "rules: line 1: a quote is not closed", noBuild},
      {"a folder with nothing to pack",
       [](PackFixture& f) {
         // The folder exists but is empty, which sets this case apart from a rule that names a
         // missing folder.
         fs::create_directories(f.At("content/Empty"));
         f.Rules("folder Empty\n");
       },
       kBuild, 1, "the folder holds no files: Empty", noBuild},
      {"a key that is not an Ed25519 key", [](PackFixture& f) { f.Write("keys/content.key", "not a key"); }, kBuild, 1,
       "the private content key is not an Ed25519 key; nothing was built", noBuild},
      {"settings without end", nullptr,
       {"build", "content", "--out", "build", "--key", "keys/content.key", "--settings", "/dev/zero"}, 1,
       "the settings file /dev/zero is larger than 4096 KiB", noBuild},
      {"a rules file that is a folder", nullptr,
       {"build", "content", "--out", "build", "--key", "keys/content.key", "--rules", "content"}, 1,
       "the rules file content is a folder", noBuild},
      {"an empty build folder path", nullptr, {"build", "content", "--out", "", "--key", "keys/content.key"}, 2,
       "the path is empty", {"AssetBundles"}},
      {"an output folder under a file", [](PackFixture& f) { f.Write("file", "x"); },
       {"build", "content", "--out", "file/build", "--key", "keys/content.key"}, 1, "cannot create the output folder",
       {}},
      {"an empty key folder", nullptr, {"keygen", "--out", ""}, 2, "the path is empty", {"content.key"}},
      {"a key folder under a file", [](PackFixture& f) { f.Write("file", "x"); }, {"keygen", "--out", "file/keys"}, 1,
       "cannot create the key folder file/keys", {"file/keys"}},
      {"a key that exists", nullptr, {"keygen", "--out", "keys"}, 1, "keys/content.key exists", {}},
      // Packages of builds that are not complete or not this key's.
      {"a package of a folder without a build", [](PackFixture& f) { fs::create_directories(f.At("build/AssetBundles")); },
       kPackage, 1, "no manifest bundle", {"game.apk"}},
      {"a package of a build without a signature",
       [](PackFixture& f) {
         f.Build();
         // Bundles and manifest stay as built, so the missing signature is the only reason left to
         // refuse the package.
         fs::remove(f.At("build/AssetBundles/AssetBundles.sig"));
       },
       kPackage, 1, "no signature", {"game.apk"}},
      {"a package with another build's key",
       [](PackFixture& f) {
         f.Build();
         // Makes a second valid key pair. The build is signed with keys/content.key, so
         // other/content.pub is a proper public key that still must not verify it.
         f.Pack({"keygen", "--out", "other"});
       },
       {"package", "build", "--out", "game.apk", "--public-key", "other/content.pub"}, 1,
       "the build's signature does not verify with the public key", {"game.apk"}},
      {"a package with a key that is not a public key", [](PackFixture& f) { f.Build(); },
       {"package", "build", "--out", "game.apk", "--public-key", "keys/content.key"}, 1,
       "the public key is not an Ed25519 public key", {"game.apk"}},
      {"a package of a build with a stale bundle",
       [](PackFixture& f) {
         f.Build();
         // Added after the build, so the manifest does not know it. The package must hold what was
         // signed and nothing beside it.
         f.Write("build/AssetBundles/old.assetbundle", "left over");
       },
       kPackage, 1, "old.assetbundle is not a bundle of the build's manifest", {"game.apk"}},
      {"a package of a build with a changed bundle",
       [](PackFixture& f) {
         f.Build();
         // The name is still in the manifest and the signature still matches the manifest, so only
         // the comparison of the bundle's hash can notice this.
         f.Write("build/AssetBundles/config.assetbundle", "changed");
       },
       kPackage, 1, "config.assetbundle does not match the hash the manifest records", {"game.apk"}},
      {"a streaming file that shadows the manifest",
       [](PackFixture& f) {
         f.Build();
         // Streaming files go below assets/ in the package, so this path meets the build's own
         // manifest at assets/AssetBundles/AssetBundles.
         f.Write("streaming/AssetBundles/AssetBundles", "another manifest");
       },
       {"package", "build", "--out", "game.apk", "--streaming", "streaming"}, 1,
       "would both be the package entry assets/AssetBundles/AssetBundles", {"game.apk"}},
      {"a resource file that shadows the build settings",
       [](PackFixture& f) {
         f.Build();
         // The package command adds its own settings under this name; a second file must be
         // refused, not silently win or lose.
         f.Write("resources/BuildSettings", "{}");
       },
       {"package", "build", "--out", "game.apk", "--resources", "resources"}, 1,
       "would both be the package entry resources/BuildSettings", {"game.apk"}},
      {"an empty package path", [](PackFixture& f) { f.Build(); }, {"package", "build", "--out", ""}, 2,
       "the path is empty", {}},
      {"a list of something else", [](PackFixture& f) { f.Write("notes.txt", "hello"); }, {"list", "notes.txt"}, 1,
       "notes.txt is neither a bundle nor an application package", {}},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so no case sees files left by another.
    PackFixture fixture;
    // Calling an empty std::function would throw, hence the test.
    if (c.prepare) c.prepare(fixture);
    // Taken after prepare, so the baseline is the build as the case left it. Where the folder
    // holds no manifest, both reads give an empty string and the later comparison still holds.
    const auto files = fs::exists(fixture.At("build/AssetBundles"))
                           ? std::optional<std::string>(ReadFile(fixture.At("build/AssetBundles/AssetBundles")))
                           : std::nullopt;
    // The machine running the test may already have such a folder, so the state before the run is
    // kept and compared instead of demanding that it be absent.
    const bool rootHeldBundles = fs::exists("/AssetBundles");
    const auto run = fixture.Pack(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.line));
    // An exception that reaches main also ends with status 1, so the exit status alone could not
    // tell a proper refusal from a crash caught at the last moment.
    EXPECT_THAT(run.output, Not(HasSubstr("internal error")));
    for (const std::string& path : c.absent) EXPECT_FALSE(fs::exists(fixture.At(path))) << path;
    if (files) {
      EXPECT_EQ(ReadFile(fixture.At("build/AssetBundles/AssetBundles")), *files) << "the earlier build stays";
    }
    EXPECT_EQ(fs::exists("/AssetBundles"), rootHeldBundles) << "an empty path must not mean the root";
  }
}

// Fails two rebuilds for different reasons, a bad template and then a bad key, and checks that the
// first build's files are unchanged after both.
TEST(KingdomsPack, AFailedRebuildKeepsTheEarlierBuildWhole) {
  PackFixture f;
  f.Build();
  const std::string manifest = ReadFile(f.At("build/AssetBundles/AssetBundles"));
  const std::string signature = ReadFile(f.At("build/AssetBundles/AssetBundles.sig"));
  // A valid change to a packed folder: had either failed run put its output in place, the manifest
  // would differ from the saved one.
  f.Write("content/Config/extra.txt", "a new file");
  // An opened brace without its end is not JSON, which refuses the whole build.
  f.Write("content/UI/Prefabs/Broken.prefab", "{");
  EXPECT_EQ(f.Pack(kBuild).exitCode, 1);
  // Mends the template, so that the second failure can come only from the key.
  f.Write("content/UI/Prefabs/Broken.prefab", "{}");
  f.Write("keys/content.key", "a wrong key");
  EXPECT_EQ(f.Pack(kBuild).exitCode, 1);

  EXPECT_EQ(ReadFile(f.At("build/AssetBundles/AssetBundles")), manifest);
  EXPECT_EQ(ReadFile(f.At("build/AssetBundles/AssetBundles.sig")), signature);
  // This template was valid in the second run, so its bundle could have been made before the key
  // was refused; it must not show up in the finished folder.
  EXPECT_FALSE(fs::exists(f.At("build/AssetBundles/ui/prefabs/broken_prefab.assetbundle")));
  std::vector<std::string> leftovers;
  // Looks at the top of the build folder, where only AssetBundles may remain. With one expected
  // entry the unspecified order of the iterator does not matter.
  for (const auto& entry : fs::directory_iterator(f.At("build"))) leftovers.push_back(entry.path().filename());
  EXPECT_THAT(leftovers, ::testing::ElementsAre("AssetBundles")) << "no staging folder is left behind";
}

TEST(KingdomsPack, KeysAreOwnerOnlyFromTheStartAndReplacedOnlyOnRequest) {
  PackFixture f;
  // The word struct is needed because stat is also the name of the function called below.
  struct stat info {};
  ASSERT_EQ(::stat(f.At("keys/content.key").c_str(), &info), 0);
  // The mask keeps only the permission bits; st_mode also holds the file type. 0600 is read and
  // write for the owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string first = ReadFile(f.At("keys/content.key"));
  EXPECT_EQ(f.Pack({"keygen", "--out", "keys"}).exitCode, 1);
  // The exit status shows the refusal; this shows that the old key was not touched before it.
  EXPECT_EQ(ReadFile(f.At("keys/content.key")), first);
  EXPECT_EQ(f.Pack({"keygen", "--out", "keys", "--force"}).exitCode, 0);
  // A new pair is drawn at random, so equal text would mean the file was not replaced.
  EXPECT_NE(ReadFile(f.At("keys/content.key")), first);
  // Asked again because info still describes the file before the replacement, and the new one must
  // be owner-only as well.
  ASSERT_EQ(::stat(f.At("keys/content.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Puts unwanted files of several kinds beside one real script, builds twice into a folder inside
// the content folder, and reads from the listing that only the script was packed.
TEST(KingdomsPack, HiddenFilesLeftoversExcludedNamesAndTheOutputFolderStayOut) {
  PackFixture f;
  // This and the next three files are left out with no rule of the test naming them: two by a
  // hidden file or folder name, two by the endings editors leave behind.
  f.Write("content/Lua/.env", "PASSWORD=x");
  f.Write("content/Lua/.git/config", "[core]");
  f.Write("content/Lua/Common/Main.lua.swp", "x");
  f.Write("content/Lua/Common/Main.lua~", "x");
  // An ordinary name that only the exclude line of the rules below keeps out.
  f.Write("content/Lua/notes.draft", "x");
  f.Write("content/Texts/notice board.txt", "x");
  // The mark's three bytes come before the first line, which is a comment; the rules must still be
  // read from there. The last rule is quoted because its path holds a blank.
  f.Write("content/bundles.rules",
          "\xEF\xBB\xBF# a rules file saved with a byte order mark\n"
          "exclude *.draft\n"
          "folder Lua resident\n"
          "file \"Texts/notice board.txt\"\n");
  // The output folder lies inside the content folder, unlike in the other tests.
  const auto built = f.Pack({"build", "content", "--out", "content/out", "--key", "keys/content.key"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  // The second build would pack the first one if the output folder were not left out.
  const auto again = f.Pack({"build", "content", "--out", "content/out", "--key", "keys/content.key"});
  ASSERT_EQ(again.exitCode, 0) << again.output;
  const auto listed = f.Pack({"list", "content/out/AssetBundles/lua.assetbundle"});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  // Six files were put below Lua, counting the fixture's own Main.lua; the count of 1 shows that
  // the other five were left out.
  EXPECT_THAT(listed.output, HasSubstr("bundle content/out/AssetBundles/lua.assetbundle: 1 assets"));
  // Scripts are packed with .bytes added to their name, so Main.lua is listed as Main.lua.bytes.
  EXPECT_THAT(listed.output, HasSubstr("Assets/AssetBundles/Lua/Common/Main.lua.bytes  TextAsset"));
  // Follows the naming of bundles: lower case, the blank dropped and the dot made an underscore,
  // so "Texts/notice board.txt" becomes texts/noticeboard_txt.
  EXPECT_TRUE(fs::exists(f.At("content/out/AssetBundles/texts/noticeboard_txt.assetbundle")));
}

TEST(KingdomsPack, ListShowsBundlesManifestAndPackageSignature) {
  PackFixture f;
  // The sentence has 24 characters, so the loop stops at 167 copies, or 4008 characters, and
  // resize cuts them to 4000. Text that repeats this much compresses well, which the lz4 line
  // below depends on.
  std::string notice;
  while (notice.size() < 4000) notice += "The gates open at dawn. ";
  notice.resize(4000);
  f.Write("content/Config/notice.txt", notice);
  f.Package();
  const auto config = f.Pack({"list", "build/AssetBundles/config.assetbundle"});
  EXPECT_EQ(config.exitCode, 0);
  // The size before compression is known exactly; the compressed one is left open, as it depends
  // on the compressor.
  EXPECT_THAT(config.output, ::testing::ContainsRegex("Config/notice\\.txt  TextAsset  4000 bytes, lz4 [0-9]+ bytes\n"));
  // The fixture's ptcl.json is only 42 characters long and is kept uncompressed, so the listing
  // shows both forms for assets of one bundle.
  EXPECT_THAT(config.output, ::testing::ContainsRegex("Config/ptcl\\.json  [A-Za-z]+  [0-9]+ bytes, stored\n"));
  const auto manifest = f.Pack({"list", "build/AssetBundles/AssetBundles"});
  EXPECT_EQ(manifest.exitCode, 0);
  // The fixture's rules account for three: lua, config and the Login template. The others are
  // generated by the build.
  EXPECT_THAT(manifest.output, HasSubstr("manifest: 5 bundles"));
  EXPECT_THAT(manifest.output, ::testing::ContainsRegex("lua\\.assetbundle  hash [0-9a-f]{32}"));
  const auto package = f.Pack({"list", "game.apk"});
  EXPECT_EQ(package.exitCode, 0);
  // The two blanks and the line break pin down the whole line, so a longer entry name cannot match
  // by accident.
  EXPECT_THAT(package.output, HasSubstr("  assets/AssetBundles/lua.assetbundle\n"));
  EXPECT_THAT(package.output, HasSubstr("signature: verifies with the package's public key"));

  // Neither a public key nor settings are given, so the package is made without a key and its
  // signature cannot be checked. That is allowed, and list has to say so. The trailing underscore
  // avoids the keyword.
  const auto unsigned_ = f.Pack({"package", "build", "--out", "plain.apk"});
  ASSERT_EQ(unsigned_.exitCode, 0) << unsigned_.output;
  EXPECT_THAT(f.Pack({"list", "plain.apk"}).output, HasSubstr("signature: the package's build settings hold no public key"));
}

TEST(KingdomsPack, VersionHelpWithDefaultsAndUnknownSettingsMembers) {
  PackFixture f;
  const auto version = f.Pack({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Only the program's name is compared, so the test does not change with each version.
  EXPECT_THAT(version.output, ::testing::StartsWith("kingdoms-pack "));
  // An unknown option is a fault of the command line and gives 2, not the 1 of a refused input.
  EXPECT_EQ(f.Pack({"build", "--frobnicate"}).exitCode, 2);
  // The two names differ only in the case of one letter: scriptKey is known, scriptkey is not.
  // Names must match exactly, and a near miss is reported instead of being dropped without a word.
  f.Write("settings.json", R"({"scriptKey": 7, "scriptkey": 8})");
  const auto run = f.Pack({"build", "content", "--out", "build", "--key", "keys/content.key", "--settings", "settings.json"});
  // The unknown member does not fail the build.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("warning: settings.json: unknown member 'scriptkey' (ignored)"));
}

// The documented runs of docs/content-pipeline.md (the whole run and the release workflow), line
// by line as written, each from a fresh copy of the project's root (the programs where the build
// puts them, the documentation and its example).
TEST(KingdomsPack, TheDocumentedRunsWorkAsWritten) {
  // KINGDOMS_SOURCE_DIR points into the source tree, so the page tested is the one being edited.
  const std::string docs = std::string(KINGDOMS_SOURCE_DIR) + "/docs";
  // If the page cannot be read this is empty, no run is found, and the count check below fails.
  std::istringstream page(ReadFile(docs + "/content-pipeline.md"));
  // One list of shell commands for each run, in the order of the page.
  std::vector<std::vector<std::string>> runs;
  bool inRun = false;
  for (std::string line; std::getline(page, line);) {
    // The page's own words mark where a run starts, so rewording either opening there breaks the
    // count below.
    if (line.starts_with("A whole run") || line.starts_with("The release workflow")) {
      runs.emplace_back();
      inRun = true;
    } else if (inRun && line.starts_with("    ")) {
      const std::string text = line.substr(4);
      // Skipped before the test for a continued line, so a remark between the parts of a command
      // does not break it.
      if (text.starts_with("#")) continue;
      // A command that ends in a backslash is not complete yet. The lines "x build \" and "  --out
      // o", after the four blanks are cut, become "x build   --out o": the backslash is removed
      // and the next line is added as it stands.
      const bool continued = !runs.back().empty() && runs.back().back().ends_with("\\");
      if (continued) {
        runs.back().back().pop_back();
        runs.back().back() += text;
      } else {
        runs.back().push_back(text);
      }
    } else if (inRun && !runs.back().empty() && !line.empty()) {
      inRun = false;
    }
  }
  // Guards against a page whose wording or layout changed: without it the loop below could run
  // nothing and the test would still pass.
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& commands : runs) {
    // A lower bound only, so that the page can gain steps; fewer than four would mean that
    // commands were not recognised.
    ASSERT_GE(commands.size(), 4u);
    ScopedTempFolder root;
    fs::create_directories(root.Path() + "/build/src/app");
    // The commands call the program by its path in the build tree, so a link to the tested program
    // is put there.
    fs::create_symlink(KINGDOMS_PACK_PROGRAM, root.Path() + "/build/src/app/kingdoms-pack");
    fs::create_directory_symlink(docs, root.Path() + "/docs");
    for (const std::string& command : commands) {
      // Run through the shell because the page's lines are shell text, with the quoting and
      // expansion a reader would get.
      const auto run = RunProgram({"/bin/sh", "-c", command}, root.Path());
      // Stops at the first failure, as later commands use the files of earlier ones.
      ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.output;
    }
    // Both runs must end with out/game.apk, packaged with a public key that fits the build's
    // signature.
    const auto listed = RunProgram({"/bin/sh", "-c", "build/src/app/kingdoms-pack list out/game.apk"}, root.Path());
    EXPECT_THAT(listed.output, HasSubstr("signature: verifies with the package's public key"));
  }
}

}  // namespace
}  // namespace kingdoms
