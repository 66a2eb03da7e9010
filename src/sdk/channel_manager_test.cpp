// The distribution channel and the Android side's answers, driven from Lua as the game drives them.
#include "sdk/channel_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/android/android_messages.h"
#include "platform/device/log_capture.h"
#include "sdk/android_sdk_listener.h"
#include "sdk/sdk_test_support.h"

namespace kingdoms {
namespace {

// Scripts run through Run and Eval, while answers are injected either as listener calls or
// directly on the manager.
class ChannelManagerTest : public testing::SdkTest {
 protected:
  // Without an activity the channel's native calls are skipped, so only the messages a test
  // sends arrive.
  void WithoutActivity() {
    // Init has to precede any download in these tests: without a channel, StartDownloadGame logs
    // an error and stores no callbacks.
    Run("Native.ChannelManager.instance:Init('Test')");
    AndroidActivity::SetAvailable(false);
  }
  // Starts a download whose outcome and progress land in Lua globals.
  void StartTrackedDownload() {
    // Both globals are reset first, so a repeated start never shows the outcome or progress of the
    // one before.
    Run(R"(
      outcome, progress = nil, {}
      Native.ChannelManager.instance:StartDownloadGame("http://127.0.0.1:1/x.apk",
          function() outcome = "succeed" end, function() outcome = "fail" end,
          function(p) progress[#progress + 1] = p end, "x.apk")
    )");
  }
};

TEST_F(ChannelManagerTest, BeforeInitItAnswersTheDefaults) {
  EXPECT_EQ(Eval<bool>("Native.ChannelManager.instance:IsInternalVersion()"), true);
  EXPECT_EQ(Eval<std::string>("Native.ChannelManager.instance:GetProductName()"), "morvandel");
  EXPECT_EQ(Eval<bool>("Native.ChannelManager.instance:IsGooglePlay()"), false);
  LogCapture log;
  Run("Native.ChannelManager.instance:InitSDK(function() end)");
  Run("Native.ChannelManager.instance:InstallGame(function() end, function() end)");
  StartTrackedDownload();
  // One error for each of the three requests. The queries above log nothing that counts here,
  // since the capture begins after them.
  EXPECT_EQ(log.Count(LogType::Error), 3u);
}

TEST_F(ChannelManagerTest, InitChoosesTheChannelByItsTypeName) {
  LogCapture log;
  // Type names are case-sensitive: 'test' is not 'Test', so the channel stays null after one error
  // line.
  Run("Native.ChannelManager.instance:Init('test')");
  EXPECT_EQ(log.Count(LogType::Error), 1u);
  EXPECT_EQ(ChannelManager::instance()->channel(), nullptr);
  // The null pointer reaches Lua as nil. This call logs an error too, but the count was checked
  // before it.
  EXPECT_EQ(Eval<bool>("Native.ChannelManager.instance:CreateChannel('Other') == nil"), true);

  // Init may be called again after a failed one, and the new channel takes the place of the null.
  Run("Native.ChannelManager.instance:Init('Test')");
  ASSERT_NE(ChannelManager::instance()->channel(), nullptr);
  EXPECT_EQ(Eval<std::string>("Native.ChannelManager.instance.channelName"), "Test");
  // CreateChannel hands out a separate object; the manager's own channel is not touched by it.
  EXPECT_EQ(Eval<std::string>("Native.ChannelManager.instance:CreateChannel('Test'):GetBundleID()"),
            "com.tarlem.morvandel");
  EXPECT_EQ(Eval<std::string>("Native.ChannelManager.instance:CreateChannel('Test'):GetCompanyName()"), "tarlem");
  EXPECT_EQ(Eval<bool>("Native.ChannelManager.instance:IsInternalVersion()"), true);
  // The listener of the Android side is started.
  EXPECT_NE(GameObject::Find(kAndroidListenerObject), nullptr);

  // A plain field write in Lua lands in the C++ member.
  Run("Native.ChannelManager.instance.resVersion = '1.0.0.9'");
  EXPECT_EQ(ChannelManager::instance()->resVersion, "1.0.0.9");
}

TEST_F(ChannelManagerTest, InitSDKRunsItsCallbackOnceWhenTheAndroidSideAnswers) {
  Run("Native.ChannelManager.instance:Init('Test')");
  Run("inits = 0; Native.ChannelManager.instance:InitSDK(function() inits = inits + 1 end)");
  // InitSDK returns before the answer exists; the callback waits for the next frame.
  EXPECT_EQ(Eval<int>("inits"), 0);
  LogCapture log;
  Frames(1);  // "TestChannelInit" answers with "InitCallback"
  EXPECT_EQ(Eval<int>("inits"), 1);
  EXPECT_EQ(Logger::platChannel, "Test");
  // The listener logs first and then passes the message on to the manager, hence this order of the
  // two lines.
  EXPECT_NE(log.Lines().at(0).text.find("InitSDKComplete with msg : TestChannel initialised"), std::string::npos);
  EXPECT_NE(log.Lines().at(1).text.find("OnInitSDKCompleted : TestChannel initialised"), std::string::npos);

  // A second answer without a pending InitSDK only logs and sets the channel name.
  Logger::platChannel = "outnet";
  // platChannel was changed to "outnet" just before, so finding "Test" afterwards proves that this
  // answer wrote it again. The count staying at 1 proves that the first answer used the callback
  // up.
  SendAndroidMessage(kAndroidListenerObject, "InitCallback", "again");
  Frames(1);
  EXPECT_EQ(Eval<int>("inits"), 1);
  EXPECT_EQ(Logger::platChannel, "Test");
}

TEST_F(ChannelManagerTest, OutcomeMessagesRunTheMatchingCallbackOnceThenClearAll) {
  WithoutActivity();
  struct Case {
    std::string message;
    std::string text;
    std::string outcome;
  };
  // The text is read as a number and only zero means success. "00" therefore succeeds, while
  // "done" and "" fail because they are not numbers.
  const Case cases[] = {
      {"DownloadGameCallback", "0", "succeed"},   {"DownloadGameCallback", "1", "fail"},
      {"DownloadGameCallback", "-1", "fail"},     {"DownloadGameCallback", "done", "fail"},
      {"DownloadGameCallback", "", "fail"},       {"DownloadGameCallback", "00", "succeed"},
      {"InstallApkCallback", "0", "succeed"},     {"InstallApkCallback", "2", "fail"},
      {"InstallApkCallback", "ok", "fail"},
  };
  for (const Case& c : cases) {
    // A download is started even for the install messages, because both kinds of outcome end in
    // the same stored callbacks.
    StartTrackedDownload();
    // For the first case this builds Native.AndroidSDKListener.Instance:DownloadGameCallback('0').
    const std::string deliver = "Native.AndroidSDKListener.Instance:" + c.message + "('" + c.text + "')";
    Run(deliver);
    EXPECT_EQ(Eval<std::string>("outcome"), c.outcome) << c.message << " " << c.text;
    // Reset by hand, so that a callback wrongly run by the second delivery would show up as a
    // non-nil outcome.
    Run("outcome = nil");
    Run(deliver);
    EXPECT_EQ(Eval<bool>("outcome == nil"), true) << "a second outcome finds nothing to run";
  }
}

TEST_F(ChannelManagerTest, ProgressMessagesPassTheirNumberOrZero) {
  WithoutActivity();
  StartTrackedDownload();
  AndroidSDKListener* listener = AndroidSDKListener::Instance();
  // "half" is not a number and arrives as 0. 100 does not end the action, as "-3" still gets
  // through after it, and negative values are not clamped.
  for (const char* text : {"45", "half", "100", "-3"}) {
    listener->OnAndroidMessage("DownloadGameProgressValueChangeCallback", text);
  }
  EXPECT_EQ(Eval<std::string>("table.concat(progress, ',')"), "45,0,100,-3");
}

TEST_F(ChannelManagerTest, ACallbackThatStartsTheNextActionKeepsItsCallbacks) {
  WithoutActivity();
  Run(R"(
    installed = nil
    Native.ChannelManager.instance:StartDownloadGame("http://127.0.0.1:1/x.apk", function()
      Native.ChannelManager.instance:InstallGame(function() installed = true end, function() installed = false end)
    end, function() end, function() end, "x.apk")
  )");
  // The success callback calls InstallGame while FinishAction is still on the stack. Clearing the
  // members after running the callback would erase the install callbacks just stored, and the next
  // line would then leave installed at nil.
  ChannelManager::instance()->OnDownloadGameFinished(true);
  ChannelManager::instance()->OnInstallGameFinished(true);
  EXPECT_EQ(Eval<bool>("installed"), true);
}

TEST_F(ChannelManagerTest, UnknownAndroidMessagesAreWarnings) {
  LogCapture log;
  AndroidSDKListener::Instance()->OnAndroidMessage("NoSuchCallback", "x");
  EXPECT_EQ(log.Count(LogType::Warning), 1u);
  // These two messages are known, and each produces a single log line that carries its text.
  const std::pair<const char*, const char*> logged[] = {{"LoginCallback", "Login with msg : hi"},
                                                       {"LogoutCallback", "Logout with msg : hi"}};
  for (const auto& [message, line] : logged) {
    // A capture per message keeps index 0 pointing at that message's own line.
    LogCapture lines;
    AndroidSDKListener::Instance()->OnAndroidMessage(message, "hi");
    ASSERT_EQ(lines.Lines().size(), 1u);
    EXPECT_NE(lines.Lines()[0].text.find(line), std::string::npos);
  }
}

}  // namespace
}  // namespace kingdoms
