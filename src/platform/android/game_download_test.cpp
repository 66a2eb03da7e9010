/*
 * Drives the download through the activity, from a local HTTP server into a temporary data folder,
 * and then asks for the install. The player is stepped by hand, so messages arrive only inside
 * StepUntilMessage, while the transfer goes on in real time. The recording receiver keeps all
 * messages of a test, and the checks read them back by name.
 */
#include "platform/android/game_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/android/activity_test_fixture.h"
#include "platform/android/android_test_receiver.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "platform/device/read_file.h"
#include "platform/web/testing/local_http_server.h"

namespace kingdoms {
namespace {

using HostRequest = AndroidActivity::HostRequest;

class GameDownloadTest : public testing::ActivityFixture {
 protected:
  void SetUp() override {
    ActivityFixture::SetUp();
    // Kept so that TearDown can put the process-wide path back for other tests.
    previousData_ = AppFolders::PersistentDataPath();
    AppFolders::SetPersistentDataPath(data_.Path());
    // The object must bear this exact name, or the messages are dropped for want of a receiver.
    receiver_ = GameObject::Create("AndroidSDKListener")->AddComponent<testing::RecordingAndroidReceiver>();
    // Three MiB of a pattern that repeats every 251 bytes. That length does not divide
    // power-of-two block sizes, so a lost or swapped block would show.
    for (int i = 0; i < 3 * 1024 * 1024; ++i) package_.push_back(static_cast<char>(i * 7 % 251));
    server_.Get("/qdra_1.0.0.2.apk", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(package_, "application/vnd.android.package-archive");
    });
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    AppFolders::SetPersistentDataPath(previousData_);
    ActivityFixture::TearDown();
  }

  // Steps frames until a message named `method` has arrived; false after ten seconds.
  bool StepUntilMessage(const std::string& method) {
    // A steady clock is not moved by changes to the system time, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      player_.Step(0.016);
      for (const std::string& m : receiver_->messages) {
        // The "(" in the prefix keeps a longer method name from matching. Old messages stay in the
        // list, so waiting twice for the same name would succeed at once.
        if (m.rfind(method + "(", 0) == 0) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }
  std::vector<std::string> MessagesNamed(const std::string& method) const {
    std::vector<std::string> found;
    for (const std::string& m : receiver_->messages) {
      // Cuts the argument out of "method(argument)": for "DownloadGameCallback(0)", 23 characters
      // with a 20-character name, it takes 1 character from position 21, giving "0".
      if (m.rfind(method + "(", 0) == 0) found.push_back(m.substr(method.size() + 1, m.size() - method.size() - 2));
    }
    return found;
  }

  Player player_;
  ScopedTempFolder data_;
  std::string package_;  // before the server, which reads it until it has stopped
  LocalHttpServer server_;
  testing::RecordingAndroidReceiver* receiver_ = nullptr;

 private:
  std::string previousData_;
};

TEST_F(GameDownloadTest, DownloadsIntoTheDataFolderWithProgressThenInstalls) {
  activity_->Call("DownloadGame", {server_.Url("/qdra_1.0.0.2.apk"), std::string("qdra_1.0.0.2.apk")});
  ASSERT_TRUE(StepUntilMessage("DownloadGameCallback"));
  EXPECT_EQ(MessagesNamed("DownloadGameCallback"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(ReadWholeFile(data_.Path() + "/qdra_1.0.0.2.apk"), package_);

  // Progress figures are whole percentages, rising, ending at 100.
  const std::vector<std::string> progress = MessagesNamed("DownloadGameProgressValueChangeCallback");
  ASSERT_FALSE(progress.empty());
  // Starts below 0 so that a first figure of 0 counts as rising.
  int previous = -1;
  for (const std::string& figure : progress) {
    const int value = std::stoi(figure);
    EXPECT_GT(value, previous);
    EXPECT_LE(value, 100);
    previous = value;
  }
  EXPECT_EQ(progress.back(), "100");

  // Takes no path: the activity is expected to install the package downloaded just before.
  activity_->Call("InstallApk");
  ASSERT_TRUE(StepUntilMessage("InstallApkCallback"));
  EXPECT_EQ(MessagesNamed("InstallApkCallback"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(activity_->HostRequests(),
            (std::vector<HostRequest>{{HostRequest::Kind::InstallPackage, data_.Path() + "/qdra_1.0.0.2.apk"}}));
}

TEST_F(GameDownloadTest, AFailedTransferReportsItsCodeAndLeavesNoFile) {
  // The server has no handler for this path, so the request ends in an HTTP error.
  activity_->Call("DownloadGame", {server_.Url("/missing.apk"), std::string("missing.apk")});
  ASSERT_TRUE(StepUntilMessage("DownloadGameCallback"));
  EXPECT_EQ(MessagesNamed("DownloadGameCallback"), (std::vector<std::string>{GameDownload::kTransferFailed}));
  EXPECT_FALSE(std::filesystem::exists(data_.Path() + "/missing.apk"));

  activity_->Call("InstallApk");
  ASSERT_TRUE(StepUntilMessage("InstallApkCallback"));
  // With no finished download, the install reports "1" and the host is asked for nothing.
  EXPECT_EQ(MessagesNamed("InstallApkCallback"), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(activity_->HostRequests().empty());
}

}  // namespace
}  // namespace kingdoms
