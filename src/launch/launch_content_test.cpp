/*
 * Drives the boot's content stages against a local HTTP server, a zipped package and a temporary
 * persistent folder, then checks the requests made, the files left and the texts shown. The
 * fixture's constructor fills the served folder; SetUp starts the server before it writes the
 * configuration and package, which contain its address. RunStart plays one program start with a
 * new LaunchContent, while the persistent folder and the server's request log carry over, so a
 * second call acts as a restart. Settings held in statics outlive a test, so the fixture resets
 * them. The pack selection test at the end needs none of this and calls SelectPacks directly.
 */
#include "launch/launch_content.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/game_config.h"
#include "config/url_setting.h"
#include "download/zip_helper.h"
#include "platform/android/android_activity.h"
#include "platform/core/core_test_support.h"
#include "platform/core/game_object.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/device/platform_log.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/package/app_package.h"
#include "platform/package/builtin_resources.h"
#include "platform/web/web_request.h"
#include "platform/web/testing/local_http_server.h"

namespace kingdoms::testing {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces an existing file. The temporary stream closes at the
// end of its statement, so the text is on disk before the server or a stage reads it.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}
// A file that can't be opened reads as an empty string, not as an error, so callers can ask for
// files that no update has written yet.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the stages showed.
struct RecordingViews : LaunchScreenView, NoticeTipView {
  void SetCenterText(const std::string& text) override { centre.push_back(text); }
  void SetProgramVersionTxt(const std::string& text) override { program = text; }
  void SetResourceVersionTxt(const std::string& text) override { resource = text; }
  void SetProgressActive(bool active) override { progressShown = active; }
  void SetProgressBarValue(float) override {}
  void ShowOneButtonTip(const std::string& title, const std::string& content, const std::string& btnText,
                        std::function<void()> callback) override {
    // The three texts are joined with "/" so that one comparison covers title, content and button;
    // an empty string means no dialog was shown in this start.
    dialog = title + "/" + content + "/" + btnText;
    // The callback is kept, not run, so a test can press the button itself and observe the state
    // before and after.
    button = std::move(callback);
  }
  std::vector<std::string> centre;
  std::string program;
  std::string resource;
  bool progressShown = false;
  std::string dialog;
  std::function<void()> button;
};

// Routines are started on a component; this empty one gives the stages something to run on.
class StageHost : public Component {};

constexpr const char* kUpdateList = "1.0.0.0-1.0.0.1\n1.0.0.1-1.0.0.2\n1.0.0.2-1.0.0.3\n1.0.0.3-1.0.0.4\n";

// A package whose version file says 1.0.0.1, and a content server whose latest content is
// 1.0.0.3, reached by a chain of packs; each pack writes AssetBundles/<its target>.bundle and
// rewrites AssetBundles/common.bundle.
class LaunchContentTest : public PlayerTest {
 protected:
  // Both paths derive from `temp`, which is declared before them and is therefore constructed
  // first; keep that member order.
  LaunchContentTest() : root(temp.Path()), persistent(temp.Path() + "/data") {
    www = root / "www";
    WriteFile(www / "res/updates.cfg", kUpdateList);
    WriteFile(www / "res/version.cfg", "Program=1.0.0.1\nResources=1.0.0.3\n");
    for (const char* line : {"1.0.0.0-1.0.0.1", "1.0.0.1-1.0.0.2", "1.0.0.2-1.0.0.3", "1.0.0.3-1.0.0.4"}) {
      const std::string target = std::string(line).substr(std::string(line).find('-') + 1);
      MakePack(target, www / "res" / line / "update.zip");
    }
    MakePack("1.0.0.3", www / "res/assetbundles.zip");
    server.ServeFolder("/", www.string());
    fs::create_directories(persistent);
    AppFolders::SetPersistentDataPath(persistent);
    GameConfig::Reset();
  }
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    // The server's address is known only once it runs, so this file can't be written in the
    // constructor. Nothing is served under "/dev/", so a stable build that picked the dev root
    // would fail its next fetch.
    WriteFile(www / "config.cfg", "dev_cdnres_path=" + server.Url("/dev/") + "\nstable_cdnres_path=" +
                                      server.Url("/res/") + "\nislogEnabled=true\n");
    UsePackage("1.0.0.1", "12", "stable");
  }
  // These values are static and would otherwise leak into the next test: a remaining quit request,
  // for example, would break the check that no quit was asked for before the button press.
  ~LaunchContentTest() override {
    GameConfig::Reset();
    URLSetting::SERVER_RESOURCE_URL.clear();
    PlatformLog::SetEnabled(true);
    Application::ClearQuitRequest();
  }

  // Each pack carries one file named after its target and one shared file whose text names the
  // target. The first shows which packs were applied, the second which was applied last.
  void MakePack(const std::string& target, const fs::path& archive) {
    const fs::path source = root / "packs" / target;
    WriteFile(source / "AssetBundles" / (target + ".bundle"), "bundle of " + target);
    WriteFile(source / "AssetBundles/common.bundle", "common at " + target);
    fs::create_directories(archive.parent_path());
    // The AssetBundles folder itself is compressed, and the tests expect its files under
    // AssetBundles in the persistent folder after unpacking.
    ASSERT_TRUE(ZipHelper::CompressFile((source / "AssetBundles").string(), archive.string(), "", "", 6).ok());
  }

  // Call it only after the server has started, since the version file contains its base address. A
  // test may call it again to replace the package from SetUp before it runs a start.
  void UsePackage(const std::string& resource, const std::string& bundles, const std::string& type) {
    const fs::path package = root / ("game-" + resource + bundles + type + ".apk");
    WriteFile(root / "pkg/resources/version", "1.0.0.1\nResources=" + resource + "\n" + bundles + "\n" + type +
                                                  "\nExtends=0\nlocal\nqd\n1\n127.0.0.1:9000\n" + server.BaseUrl() +
                                                  "\n");
    // Changing into pkg first makes the entry paths start at "resources". The command runs through
    // the shell and needs the zip tool; a non-zero status fails the assertion.
    ASSERT_EQ(std::system(("cd '" + (root / "pkg").string() + "' && zip -q -r '" + package.string() +
                           "' resources").c_str()),
              0);
    BuiltinResources::SetPackage(AppPackage::Open(package.string()));
    URLSetting::InitPaths(persistent, package.string());
  }

  // Runs the content stages of one start, as the boot does, until one fails.
  void RunStart() {
    // Assigning in place clears the record but keeps the address, so the pointers held by the
    // previous LaunchContent stay valid until it is replaced below.
    views = RecordingViews();
    // A restarted program has no versions or addresses in memory. Clearing them makes the second
    // start depend on what the first one left on disk.
    GameConfig::Reset();
    URLSetting::SERVER_RESOURCE_URL.clear();
    content = std::make_unique<LaunchContent>(&views, &views);
    content->InitLocalVersion();
    StageHost* host = GameObject::Create("stages")->AddComponent<StageHost>();
    // The stages run strictly one after another, since each needs the result of the one before:
    // the address, then the remote version, then the update.
    for (auto stage : {&LaunchContent::InitCdnUrlVersion, &LaunchContent::InitRemoteVersion,
                       &LaunchContent::StartUpdate}) {
      if (content->failed()) break;
      RoutineHandle running = host->StartRoutine((content.get()->*stage)());
      // A failed ASSERT returns from RunStart only; the calling test continues with its own
      // checks.
      ASSERT_TRUE(StepUntil([&] { return !running.IsRunning(); }));
    }
  }

  // The log covers all starts of the test, so a test with several starts notes the request count
  // beforehand and looks at the difference.
  std::vector<std::string> Fetched() const {
    std::vector<std::string> paths;
    for (const auto& request : server.Requests()) paths.push_back(request.path);
    return paths;
  }
  // Returns the "Resources=" line without its line break, or an empty string when the file or the
  // line is missing. On a last line without a break, substr stops at the end of the text.
  std::string LocalResourceLine() const {
    const std::string text = ReadFile(persistent + "/version.cfg");
    const std::size_t at = text.find("Resources=");
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }

  ScopedTempFolder temp;
  const fs::path root;
  const std::string persistent;
  fs::path www;
  LocalHttpServer server;
  RecordingViews views;
  // Declared after `views` so that it is destroyed first; it holds raw pointers to them.
  std::unique_ptr<LaunchContent> content;
};

TEST_F(LaunchContentTest, FirstStartAppliesThePacksFromTheLocalToTheRemoteVersionThenASecondStartFetchesNothing) {
  RunStart();
  ASSERT_FALSE(content->failed()) << views.dialog;
  EXPECT_EQ(Fetched(), (std::vector<std::string>{"/config.cfg", "/res/version.cfg", "/res/updates.cfg",
                                                  "/res/1.0.0.1-1.0.0.2/update.zip", "/res/1.0.0.2-1.0.0.3/update.zip"}));
  EXPECT_EQ(LocalResourceLine(), "Resources=1.0.0.3");
  EXPECT_EQ(ReadFile(persistent + "/AssetBundles/common.bundle"), "common at 1.0.0.3") << "applied in order";
  EXPECT_TRUE(fs::exists(persistent + "/AssetBundles/1.0.0.2.bundle"));
  EXPECT_FALSE(fs::exists(persistent + "/AssetBundles/1.0.0.4.bundle")) << "nothing beyond the remote version";
  EXPECT_FALSE(fs::exists(persistent + "/update.zip")) << "the temporary archive is deleted";
  EXPECT_EQ(views.resource, "res_version: 1.0.0.3");
  EXPECT_EQ(views.centre.front(), "正在获取本地版本...");
  EXPECT_NE(std::find(views.centre.begin(), views.centre.end(), "正在拷贝文件..."), views.centre.end())
      << "a first start shows the copy text before comparing versions";
  EXPECT_EQ(URLSetting::ASSETBUNDLE_URL, "file://" + persistent + "/AssetBundles/");

  const std::size_t before = server.Requests().size();
  RunStart();
  ASSERT_FALSE(content->failed());
  EXPECT_EQ(server.Requests().size(), before + 2) << "config.cfg and version.cfg only, not even the update list";
  EXPECT_EQ(GameConfig::localGameVersion->resourceVersion(), "1.0.0.3");
  EXPECT_EQ(std::find(views.centre.begin(), views.centre.end(), "正在拷贝文件..."), views.centre.end());
}

TEST_F(LaunchContentTest, ALocalVersionNewerThanTheRemoteIsLeftAlone) {
  UsePackage("1.0.0.9", "12", "stable");
  RunStart();
  ASSERT_FALSE(content->failed());
  EXPECT_EQ(Fetched(), (std::vector<std::string>{"/config.cfg", "/res/version.cfg"}));
  EXPECT_FALSE(fs::exists(persistent + "/version.cfg"));
}

TEST_F(LaunchContentTest, ABuildWithoutBundlesDownloadsTheCompleteArchive) {
  // Bundle count "0" selects the complete archive.
  UsePackage("1.0.0.3", "0", "stable");  // even when the versions agree
  RunStart();
  ASSERT_FALSE(content->failed());
  EXPECT_EQ(Fetched().back(), "/res/assetbundles.zip");
  EXPECT_EQ(ReadFile(persistent + "/AssetBundles/common.bundle"), "common at 1.0.0.3");
  EXPECT_EQ(LocalResourceLine(), "Resources=1.0.0.3");
}

TEST_F(LaunchContentTest, AFailedPackEndsTheUpdateAndTheNextStartResumesAfterTheLastAppliedPack) {
  const fs::path second = www / "res/1.0.0.2-1.0.0.3/update.zip";
  fs::rename(second, root / "held.zip");
  RunStart();
  EXPECT_TRUE(content->failed());
  EXPECT_EQ(views.dialog, "启动失败/下载更新包失败！/确定");
  EXPECT_EQ(LocalResourceLine(), "Resources=1.0.0.2") << "the version stays at the last applied pack";

  fs::rename(root / "held.zip", second);
  // Taken after the failed start, whose log already includes the request for the absent pack.
  const std::size_t before = server.Requests().size();
  RunStart();
  ASSERT_FALSE(content->failed()) << views.dialog;
  const std::vector<std::string> fetched = Fetched();
  EXPECT_EQ(std::vector<std::string>(fetched.begin() + static_cast<long>(before), fetched.end()),
            (std::vector<std::string>{"/config.cfg", "/res/version.cfg", "/res/updates.cfg",
                                      "/res/1.0.0.2-1.0.0.3/update.zip"}));
  EXPECT_EQ(LocalResourceLine(), "Resources=1.0.0.3");
}

TEST_F(LaunchContentTest, EachFailingFetchShowsItsDialogAndItsButtonQuits) {
  struct Case {
    const char* missing;
    const char* dialog;
    std::size_t requests;
  };
  // The count includes the failing request itself: without version.cfg, config.cfg and version.cfg
  // are both asked for, which makes 2.
  for (const Case& c : {Case{"config.cfg", "启动失败/获取启动地址失败！/确定", 1},
                        Case{"res/version.cfg", "启动失败/获取最新版本失败！/确定", 2},
                        Case{"res/updates.cfg", "启动失败/获取版本更新信息失败！/确定", 3}}) {
    const fs::path file = www / c.missing;
    fs::rename(file, root / "held");
    const std::size_t before = server.Requests().size();
    RunStart();
    // Put back before the checks, so the next case misses only its own file. No case gets as far
    // as applying a pack, so every start begins at 1.0.0.1.
    fs::rename(root / "held", file);
    EXPECT_TRUE(content->failed()) << c.missing;
    EXPECT_EQ(views.dialog, c.dialog) << c.missing;
    EXPECT_EQ(server.Requests().size() - before, c.requests) << c.missing << ": no stage runs after the failure";
    ASSERT_TRUE(views.button);
    EXPECT_FALSE(Application::IsQuitRequested());
    views.button();
    EXPECT_TRUE(Application::IsQuitRequested()) << c.missing;
    Application::ClearQuitRequest();
  }
}

TEST_F(LaunchContentTest, TheStartUpConfigurationPicksTheBuildsResourceRootAndLogSwitch) {
  // Two edge cases in one file: a value containing a second "=", and "True" with a capital letter.
  // The outcome of the later stages is not checked here.
  WriteFile(www / "config.cfg", "stable_cdnres_path=" + server.Url("/res/") + "?k=v\nislogEnabled=True\n");
  UsePackage("1.0.0.9", "12", "stable");
  RunStart();
  EXPECT_EQ(URLSetting::SERVER_RESOURCE_URL, server.Url("/res/") + "?k") << "a value stops at a second '='";
  EXPECT_FALSE(PlatformLog::IsEnabled()) << "only \"true\" keeps the engine log on";
  PlatformLog::SetEnabled(true);

  // The marker's presence is enough; the file is empty. It is written after the first start so
  // that only the second one sees it.
  WriteFile(persistent + "/debug.txt", "");
  WriteFile(www / "config.cfg", "stable_cdnres_path=" + server.Url("/res/") + "\n");
  const std::size_t before = server.Requests().size();
  RunStart();  // the debug marker makes the stable build a dev one, and no dev line is there
  EXPECT_EQ(views.dialog, "启动失败/获取最新版本失败！/确定");
  EXPECT_EQ(server.Requests().size() - before, 1u) << "no request goes to an empty resource root";
}

TEST_F(LaunchContentTest, TheApplicationPackageIsSavedWithoutItsPrefixAndHandedToTheInstaller) {
  WriteFile(www / "res/qdra_1_2_0_0.apk", "the new program");
  WriteFile(www / "res/version.cfg", "Program=1.2.0.0\nResources=1.0.0.1\n");
  RunStart();
  ASSERT_FALSE(content->failed());
  // Drops earlier host requests so that the count of one below belongs to this download.
  AndroidActivity::Current()->Reset();
  StageHost* host = GameObject::Create("apk")->AddComponent<StageHost>();
  RoutineHandle download = host->StartRoutine(content->AndoirdDownloadApk());
  ASSERT_TRUE(StepUntil([&] { return !download.IsRunning(); }));
  // "qdra_1_2_0_0.apk" on the server loses "qdra_" when saved. With sharedStorageRoot left empty,
  // the folder is SharedStorage in the persistent folder.
  const std::string saved = persistent + "/SharedStorage/1_2_0_0.apk";
  EXPECT_EQ(ReadFile(saved), "the new program");
  EXPECT_EQ(views.centre.back(), "下载APK成功");
  ASSERT_EQ(AndroidActivity::Current()->HostRequests().size(), 1u);
  EXPECT_EQ(AndroidActivity::Current()->HostRequests()[0].path, saved);
  EXPECT_FALSE(content->downloadingApk);

  // With the package gone from the server, the same LaunchContent can start the download again and
  // now reaches the failure dialog.
  fs::remove(www / "res/qdra_1_2_0_0.apk");
  download = host->StartRoutine(content->AndoirdDownloadApk());
  ASSERT_TRUE(StepUntil([&] { return !download.IsRunning(); }));
  EXPECT_EQ(views.dialog, "下载失败/下载APK失败！/确定");
}

TEST(LaunchPackSelection, SelectsTheChainFromTheLocalToTheRemoteVersion) {
  struct Case {
    const char* what;
    std::string list;
    std::string local;
    std::vector<std::string> targets;
  };
  const std::vector<Case> cases = {
      {"the chain's middle", kUpdateList, "1.0.0.1", {"1.0.0.2", "1.0.0.3"}},
      {"from its start", kUpdateList, "1.0.0.0", {"1.0.0.1", "1.0.0.2", "1.0.0.3"}},
      {"no line starts at the local version", kUpdateList, "0.9.0.0", {}},
      {"blank lines and lines without a dash", "\n  1.0.0.1-1.0.0.2  \nnot a pack\n1.0.0.2-1.0.0.3\n", "1.0.0.1",
       {"1.0.0.2", "1.0.0.3"}},
  };
  for (const Case& c : cases) {
    auto packs = LaunchContent::SelectPacks(c.list, c.local, "1.0.0.3", "http://cdn/");
    ASSERT_TRUE(packs.ok()) << c.what << ": " << packs.error();
    std::vector<std::string> targets;
    for (const auto& [target, address] : *packs) targets.push_back(target);
    EXPECT_EQ(targets, c.targets) << c.what;
  }
  auto one = LaunchContent::SelectPacks("1.0.0.1-1.0.0.2\n", "1.0.0.1", "1.0.0.3", "http://cdn/");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->front().second, "http://cdn/1.0.0.1-1.0.0.2/update.zip");
  EXPECT_FALSE(LaunchContent::SelectPacks("1.0.0.1-1.0.0.2\n1.0.0.0-1.0.0.2\n", "1.0.0.1", "1.0.0.3", "").ok())
      << "two packs for one target";
  EXPECT_FALSE(LaunchContent::SelectPacks("1.0.0.1-1.0.x.2\n", "1.0.0.1", "1.0.0.3", "").ok()) << "not a version";
}

}  // namespace
}  // namespace kingdoms::testing
