// The calls of the app's Android code that act on files, the host and the channel, and the
// messages they send back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/android/activity_test_fixture.h"
#include "platform/android/android_activity.h"
#include "platform/android/android_sdk_helper.h"
#include "platform/android/android_test_receiver.h"
#include "platform/channel/channel_plugin.h"
#include "platform/channel/channel_test_listener.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "platform/device/log_capture.h"
#include "platform/device/read_file.h"
#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;
using HostRequest = AndroidActivity::HostRequest;

// Adds to the activity fixture what these calls act on: a temporary persistent data folder, a game
// object that records messages sent back, and a reset channel plugin. Messages are delivered only
// when a test steps player_.
class AndroidContractTest : public testing::ActivityFixture {
 protected:
  void SetUp() override {
    ActivityFixture::SetUp();
    // Remembered before it is replaced, because the path is process-wide and TearDown has to put
    // it back for later tests.
    previousData_ = AppFolders::PersistentDataPath();
    AppFolders::SetPersistentDataPath(data_.Path());
    // The activity addresses its messages to this object name; under another name they would be
    // dropped.
    receiver_ = GameObject::Create("AndroidSDKListener")->AddComponent<testing::RecordingAndroidReceiver>();
    ChannelPlugin::Current().Reset();
  }
  void TearDown() override {
    ChannelPlugin::Current().Reset();
    AppFolders::SetPersistentDataPath(previousData_);
    ActivityFixture::TearDown();
  }

  Player player_;
  ScopedTempFolder data_;
  testing::RecordingAndroidReceiver* receiver_ = nullptr;

 private:
  std::string previousData_;
};

TEST_F(AndroidContractTest, InstallAndRestartRequestsReachTheHost) {
  std::vector<HostRequest> heard;
  // The handler refers to a local of this test. TearDown's Reset drops it before another test can
  // trigger it.
  activity_->SetHostHandler([&](const HostRequest& request) { heard.push_back(request); });
  activity_->Call("SetupApk", {std::string("/data/qdra_1.0.0.2.apk")});
  AndroidSDKHelper::AppRestart();
  // One request comes straight from the activity and one through AndroidSDKHelper; both have to
  // arrive in call order, the restart with an empty path.
  const std::vector<HostRequest> expected = {{HostRequest::Kind::InstallPackage, "/data/qdra_1.0.0.2.apk"},
                                             {HostRequest::Kind::Restart, ""}};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(activity_->HostRequests(), expected);
}

TEST_F(AndroidContractTest, CopyCompleteDirCopiesIntoTheDataFolderOnly) {
  const fs::path source = fs::path(sys_.Path()) / "streaming";
  fs::create_directories(source / "AssetBundles");
  // The length is given because the text starts with a zero byte; without it the string would be
  // empty. The bytes also show that the copy is binary.
  std::ofstream(source / "AssetBundles/a.assetbundle", std::ios::binary) << std::string("\x00\x01\xff", 3);
  std::ofstream(source / "version.cfg") << "ResVersion=1.0.0.1\n";

  const std::string target = data_.Path() + "/copied";
  AndroidSDKHelper::AndroidCopyDir(source.string(), target);
  // Two files, one of them in a subfolder; the subfolder itself is not counted.
  EXPECT_EQ(AndroidSDKHelper::AndroidCopiedCount(), 2);
  EXPECT_EQ(ReadWholeFile(target + "/AssetBundles/a.assetbundle"), std::string("\x00\x01\xff", 3));
  EXPECT_EQ(ReadWholeFile(target + "/version.cfg"), "ResVersion=1.0.0.1\n");

  LogCapture log;
  // The second path begins with the data folder's own path and leaves it through "..", so
  // comparing prefixes would not be enough to refuse it.
  for (const std::string& outside : {sys_.Path() + "/elsewhere", data_.Path() + "/../escaped"}) {
    AndroidSDKHelper::AndroidCopyDir(source.string(), outside);
    // The successful copy above left 2, so 0 shows that a refusal clears the count.
    EXPECT_EQ(AndroidSDKHelper::AndroidCopiedCount(), 0);
    EXPECT_FALSE(fs::exists(outside)) << outside;
  }
  EXPECT_EQ(log.Count(LogType::Warning), 2u);
}

TEST_F(AndroidContractTest, LoadFileToBytesReadsTheFile) {
  const std::string path = data_.Path() + "/blob.bin";
  // Five bytes with a zero in the middle: a read that treated the content as a C string would end
  // after "ab".
  std::ofstream(path, std::ios::binary) << std::string("ab\0cd", 5);
  EXPECT_EQ(AndroidSDKHelper::LoadFileToBytes(path), (std::vector<std::uint8_t>{'a', 'b', 0, 'c', 'd'}));
  LogCapture log;
  EXPECT_TRUE(AndroidSDKHelper::LoadFileToBytes(data_.Path() + "/missing").empty());
  EXPECT_EQ(log.Count(LogType::Warning), 1u);
}

TEST_F(AndroidContractTest, MessagesBackArriveInALaterFrameAtTheListenerObject) {
  activity_->Call("TestChannelInit");
  activity_->Call("InstallApk");  // nothing downloaded yet
  // Both calls have returned, yet nothing has arrived: the messages wait until the player steps a
  // frame.
  EXPECT_TRUE(receiver_->messages.empty());
  player_.Step(0.016);
  EXPECT_EQ(receiver_->messages,
            (std::vector<std::string>{"InitCallback(TestChannel initialised)", "InstallApkCallback(1)"}));

  // No object of that name: the message is dropped with a warning.
  receiver_->gameObject()->set_name("Renamed");
  activity_->Call("TestChannelInit");
  // The capture starts after the call, so the warning it counts comes from delivering the message
  // in the frame, not from sending it.
  LogCapture log;
  player_.Step(0.016);
  EXPECT_EQ(log.Count(LogType::Warning), 1u);
  EXPECT_EQ(receiver_->messages.size(), 2u);
}

TEST_F(AndroidContractTest, DownloadGameRefusesMissingArgumentsAndNamesThatAreNotPlain) {
  // The empty values pass the argument check because the table marks both arguments 'S'. The
  // handler itself therefore refuses them and sends the callback; a refusal by the table would
  // only log a warning.
  const AndroidArgs cases[] = {
      {std::monostate{}, std::string("game.apk")},
      {std::string("http://127.0.0.1:1/x.apk"), std::monostate{}},
      {std::string("http://127.0.0.1:1/x.apk"), std::string("../../outside.apk")},
      {std::string("http://127.0.0.1:1/x.apk"), std::string("/tmp/outside.apk")},
      {std::string(""), std::string("game.apk")},
  };
  for (const AndroidArgs& args : cases) activity_->Call("DownloadGame", args);
  player_.Step(0.016);
  // One message for each case, and no other: every case is refused before a download is started.
  EXPECT_EQ(receiver_->messages, std::vector<std::string>(std::size(cases), "DownloadGameCallback(-1)"));
}

TEST_F(AndroidContractTest, ChannelCallsAreForwardedToThePlugin) {
  ChannelPlugin& plugin = ChannelPlugin::Current();
  auto* listener = GameObject::Create("Launch")->AddComponent<testing::RecordingChannelListener>();
  plugin.SetListener(listener);
  plugin.settings().pid = "pid-9";
  plugin.settings().gameId = "game-9";
  plugin.settings().channelKey = "key-9";
  plugin.settings().deepChannel = "deep-9";

  activity_->Call("SDKInit");
  activity_->Call("SDKLogin");
  // Lets a frame pass before the game login, so that what init and login have queued can reach the
  // listener first.
  player_.Step(0.016);
  activity_->Call("SDKLoginGame", {std::string("10001"), std::string("s1")});
  // The scene number comes first, then server id, server name, role id, role name, level and
  // creation time. All six strings differ, so a mix-up among the fields compared below shows.
  activity_->Call("SDKUpdateRoleData", {std::int32_t{2}, std::string("s1"), std::string("一区"), std::string("r1"),
                                        std::string("张飞"), std::string("30"), std::string("1700000000")});
  activity_->Call("SDKLogout");
  activity_->Call("SDKExit");
  player_.Step(0.016);

  // Six calls went out but the listener hears four: the game login and the role data are kept by
  // the plugin and read back from it below.
  EXPECT_EQ(listener->calls.size(), 4u);
  EXPECT_EQ(listener->calls[0], "onInitSuccess");
  EXPECT_EQ(listener->calls[2], "onLogoutSuccess");
  EXPECT_EQ(listener->calls[3], "onExitSuccess");
  EXPECT_EQ(plugin.GameLogin(), (std::pair<std::string, std::string>{"10001", "s1"}));
  // An assertion that ends the test, because the next line takes the first report.
  ASSERT_EQ(plugin.RoleReports().size(), 1u);
  const ChannelRoleReport& report = plugin.RoleReports()[0];
  EXPECT_EQ(report.kind, ChannelRoleReport::Kind::RoleData);
  EXPECT_EQ(report.scene, 2);
  EXPECT_EQ(report.record.serverName, "一区");
  EXPECT_EQ(report.record.roleName, "张飞");
  EXPECT_EQ(report.record.roleLevel, "30");
  EXPECT_EQ(report.record.roleCreateTime, "1700000000");

  // The four settings were given different values above, so a query that answers with the wrong
  // one fails.
  const std::pair<const char*, std::string> queries[] = {
      {"SDKGetpid", "pid-9"}, {"SDKGetgameid", "game-9"}, {"SDKGetChannelKey", "key-9"}, {"SDKGetDeepChannel", "deep-9"}};
  for (const auto& [method, expected] : queries) EXPECT_EQ(activity_->Call(method), AndroidValue(expected)) << method;

  activity_->Call("CheckCameraPermission");
  EXPECT_EQ(SystemLog::RecentLines().back(), "app: camera permission: not needed on this device");
}

}  // namespace
}  // namespace kingdoms
