/*
 * Runs the extension package component end to end against a local web server, a temporary data
 * folder and a real Lua environment. The fixture builds the archive, points the global paths and
 * URLs at the temporary places and installs Lua functions that record each script callback. The
 * tests then step frames until the component reaches a state, and compare the recorded calls, the
 * files on disk and the requests the server saw. The global settings are cleared afterwards, so
 * one test does not affect the next.
 */
#include "download/download_extend_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/game_config.h"
#include "config/url_setting.h"
#include "download/download_bindings.h"
#include "platform/core/core_test_support.h"
#include "platform/core/game_object.h"
#include "platform/device/app_folders.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/web/testing/local_http_server.h"
#include "scripting/lua_manager.h"

namespace kingdoms::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Mixes "\r\n" and "\n" endings on purpose of the comparison in the first test: only the
// "Extends=" line may change, and every other byte has to survive the rewrite.
constexpr const char* kVersionFile =
    "1.0.0.1\r\nResources=1.0.0.2\n12\nstable\nExtends=0\nlocal\nqd\n1\n127.0.0.1:9000\nhttp://127.0.0.1:8080\n";

// A content server with extension package 3 (made by Info-ZIP with the build's password), a
// persistent data folder with a version file, and scripts that record the callbacks.
class DownloadExtendPackageTest : public PlayerTest {
 protected:
  DownloadExtendPackageTest() : persistent(temp.Path() + "/data"), www(temp.Path() + "/www") {
    WriteFile(fs::path(temp.Path()) / "pack/AssetBundles/ext3/army.bundle", "army bundle");
    // The same path also exists in the data folder with different text, which lets the test tell a
    // kept file from an overwritten one.
    WriteFile(fs::path(temp.Path()) / "pack/AssetBundles/shared.bundle", "shared from the package");
    fs::create_directories(www);
    const std::string zip = "cd '" + temp.Path() + "/pack' && zip -q -r -P tirapolk5826 '" + www +
                            "/assetbundles_3.zip' AssetBundles";
    EXPECT_EQ(std::system(zip.c_str()), 0);
    server.ServeFolder("/res", www);

    WriteFile(fs::path(persistent) / "version.cfg", kVersionFile);
    WriteFile(fs::path(persistent) / "AssetBundles/shared.bundle", "already here");
    // Has to come before the component is created in SetUp, because OnCreated copies this path
    // into DownloadExtendPackage::dir.
    AppFolders::SetPersistentDataPath(persistent);
    URLSetting::VERSION_URL = persistent + "/version.cfg";
    GameConfig::Reset();

    host = LuaManager::Instance();
    RegisterDownloadBindings(*host->GetLuaEnv());
    // Each recorder appends its name and arguments, such as "DownloadExtendPackageFinish(3)".
    // Progress keeps only the latest sizes, since the number of progress calls depends on how the
    // data is split up on arrival.
    host->SafeDoString(
        "calls = {}\n"
        "local function record(name) return function(...) calls[#calls + 1] = name .. '(' .. "
        "table.concat({...}, ',') .. ')' end end\n"
        "UtilityCSCallLua = {}\n"
        "for _, name in ipairs({'DownloadExtendPackageFinish', 'DownloadExtendPackageError', "
        "'UnZipExtendPackageFinish'}) do UtilityCSCallLua['On' .. name] = record(name) end\n"
        "UtilityCSCallLua.OnDownloadExtendPackageProgress = function(id, current, total, speed)\n"
        "  lastProgress = current .. '/' .. total\n"
        "end\n");
  }
  void SetUp() override {
    // ASSERT_TRUE returns from the function it is in, which a constructor does not allow; this is
    // why the server starts in SetUp.
    ASSERT_TRUE(server.Start());
    // The trailing slash is needed: DownloadPackage appends the archive name directly to this URL.
    URLSetting::SERVER_RESOURCE_URL = server.Url("/res/");
    downloads = DownloadExtendPackage::Get(GameObject::Create("Extensions"));
  }
  ~DownloadExtendPackageTest() override {
    // These are static variables and outlive the fixture, whose folder and server are about to go.
    URLSetting::SERVER_RESOURCE_URL.clear();
    URLSetting::VERSION_URL.clear();
    GameConfig::Reset();
  }

  std::string Calls() {
    host->SafeDoString("shown = table.concat(calls, ' ')");
    return host->GetLuaEnv()->GetGlobal<std::string>("shown").value_or("?");
  }

  // `temp` has to be declared ahead of the two paths, which are built from it in declaration
  // order. Destruction runs backwards, so the server goes before the folder it serves.
  ScopedTempFolder temp;
  const std::string persistent;
  const std::string www;
  LocalHttpServer server;
  LuaManager* host = nullptr;
  DownloadExtendPackage* downloads = nullptr;
};

TEST_F(DownloadExtendPackageTest, DownloadsUnpacksWithoutOverwritingAndRecordsThePackage) {
  EXPECT_EQ(DownloadExtendPackage::dir, persistent + "/");
  downloads->DownloadPackage(3);
  EXPECT_TRUE(downloads->downloading());
  // The install bit is set near the end of UnpackPackage, and nothing suspends between it and the
  // write of the version file, so that file is complete once this condition holds.
  ASSERT_TRUE(StepUntil([] { return GameConfig::IsExtendPackageInstall(3); }));

  EXPECT_EQ(Calls(), "DownloadExtendPackageFinish(3) UnZipExtendPackageFinish(3)");
  const auto size = std::to_string(fs::file_size(www + "/assetbundles_3.zip"));
  // The last report arrives after the whole archive is in place, so both numbers equal the file
  // size.
  EXPECT_EQ(host->GetLuaEnv()->GetGlobal<std::string>("lastProgress"), size + "/" + size);
  EXPECT_TRUE(downloads->finish());
  EXPECT_FLOAT_EQ(downloads->percent(), 1.0f);
  EXPECT_EQ(ReadFile(persistent + "/AssetBundles/ext3/army.bundle"), "army bundle");
  EXPECT_EQ(ReadFile(persistent + "/AssetBundles/shared.bundle"), "already here") << "nothing is overwritten";
  EXPECT_TRUE(downloads->IsExtendPackageDownload(3)) << "the archive stays";
  // Package 3 is recorded as 4, which is 1 << 2; the same number appears in the "Extends=" line
  // below.
  EXPECT_EQ(GameConfig::extendPackageInstall, 4u);
  EXPECT_EQ(ReadFile(persistent + "/version.cfg"),
            "1.0.0.1\r\nResources=1.0.0.2\n12\nstable\nExtends=4\nlocal\nqd\n1\n127.0.0.1:9000\nhttp://127.0.0.1:8080\n");
}

TEST_F(DownloadExtendPackageTest, InstalledDownloadedOrBusyPackagesAreNotFetched) {
  GameConfig::SetExtendsPackageInstall(3);
  downloads->DownloadPackage(3);
  EXPECT_FALSE(downloads->downloading()) << "installed";

  // The content is no valid archive, which does not matter: the file's presence alone makes
  // DownloadPackage return.
  WriteFile(persistent + "/assetbundles_4.zip", "left by an interrupted unpack");
  downloads->DownloadPackage(4);
  EXPECT_FALSE(downloads->downloading()) << "its archive is already here";

  // The gate holds back the answer, so package 5 is certain to be in progress when package 6 is
  // requested.
  auto gate = server.NewGate();
  server.Get("/res/assetbundles_5.zip", [gate](const httplib::Request&, httplib::Response& response) {
    gate->Wait();
    response.status = 404;
  });
  downloads->DownloadPackage(5);
  downloads->DownloadPackage(6);
  EXPECT_EQ(downloads->packageId(), 5) << "a second request while one runs does nothing";
  // Waits until the request has reached the server before letting the 404 through.
  ASSERT_TRUE(gate->AwaitWaiters(1, std::chrono::seconds(10)));
  gate->Open();
  ASSERT_TRUE(StepUntil([this] { return downloads->error(); }));
  EXPECT_FALSE(downloads->downloading());
  EXPECT_EQ(Calls(), "DownloadExtendPackageError(5)");
  // Only package 5 got as far as a request; 3, 4 and 6 were turned away before one was sent.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(DownloadExtendPackageTest, ScriptsDriveItAndAStoppedDownloadReportsNothing) {
  server.Get("/res/assetbundles_7.zip", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("an archive", "application/zip");
  });
  // Start and stop happen in one script call with no frame between them, so Update cannot deliver
  // a report before the stop, however fast the transfer is.
  host->SafeDoString(
      "local go = Native.GameObject.Find('Extensions')\n"
      "ext = Native.DownloadExtendPackage.Get(go)\n"
      "ext:DownloadPackage(7)\n"
      "wasDownloading = ext.downloading\n"
      "ext:StopDownload()\n"
      "dirSeen = Native.DownloadExtendPackage.dir\n");
  EXPECT_EQ(host->GetLuaEnv()->GetGlobal<bool>("wasDownloading"), true);
  EXPECT_EQ(host->GetLuaEnv()->GetGlobal<std::string>("dirSeen"), persistent + "/");
  Downloader::WaitForAll();  // whether the job saw the stop or had already finished
  // After the join above nothing more can be queued, so these frames drain whatever the thread
  // left behind.
  for (int i = 0; i < 3; ++i) player.Step(0.016);
  EXPECT_EQ(Calls(), "") << "the stopped download's reports are dropped";
  EXPECT_FALSE(downloads->downloading());
  EXPECT_FALSE(downloads->finish());
}

}  // namespace
}  // namespace kingdoms::testing
