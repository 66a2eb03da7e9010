/*
 * Runs the helper against the fixture's activity, once available and once switched off. The first
 * test plants device files and checks that the answers come from them; the second checks the
 * fallback values and how much is logged.
 */
#include "platform/android/android_sdk_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/android/android_activity.h"
#include "platform/device/device_memory.h"
#include "platform/device/log_capture.h"
#include "platform/android/activity_test_fixture.h"
#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

using AndroidSDKHelperTest = testing::ActivityFixture;

TEST_F(AndroidSDKHelperTest, CallsReachTheActivity) {
  WriteSysFile("devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "2016000\n");
  WriteSysFile("class/net/lo/type", "772\n");
  WriteSysFile("class/net/lo/address", "00:00:00:00:00:00\n");
  // Two network interfaces are present, and the address expected below is that of wlan0, not of
  // lo.
  WriteSysFile("class/net/wlan0/type", "1\n");
  WriteSysFile("class/net/wlan0/address", "8c:f5:a3:01:02:03\n");

  AndroidSDKHelper::AndroidLogcat("error report text");
  AndroidSDKHelper::AndroidToast("再按一次退出");
  const std::vector<std::string> expected{"app: error report text", "toast: 再按一次退出"};
  // Comparing the whole list checks the order and the prefixes, and that nothing else was written.
  EXPECT_EQ(SystemLog::RecentLines(), expected);
  EXPECT_EQ(AndroidSDKHelper::GetTotalMemory(), static_cast<std::int64_t>(DeviceMemory::TotalBytes()));
  // Free and used memory change while the test runs, so only the sign is checked.
  EXPECT_GT(AndroidSDKHelper::GetAvailMemory(), 0);
  EXPECT_GT(AndroidSDKHelper::GetCurrentProcessMemory(), 0);
  EXPECT_EQ(AndroidSDKHelper::GetMaxCpuFreq(), 2016000);
  EXPECT_EQ(AndroidSDKHelper::GetMacAddress(), "8c:f5:a3:01:02:03");
}

TEST_F(AndroidSDKHelperTest, WithoutActivityVoidCallsAreSkippedAndValueCallsAnswerNeutrally) {
  AndroidActivity::SetAvailable(false);
  LogCapture log;
  AndroidSDKHelper::AndroidLogcat("dropped");
  AndroidSDKHelper::AndroidToast("dropped");
  // Checked before the value calls below, which do add log lines.
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(SystemLog::RecentLines().empty());

  EXPECT_EQ(AndroidSDKHelper::GetTotalMemory(), 0);
  EXPECT_EQ(AndroidSDKHelper::GetAvailMemory(), 0);
  EXPECT_EQ(AndroidSDKHelper::GetCurrentProcessMemory(), 0);
  EXPECT_EQ(AndroidSDKHelper::GetMaxCpuFreq(), 0);
  EXPECT_EQ(AndroidSDKHelper::GetMacAddress(), "");
  // Five value calls give one error each; the equal total shows that nothing was logged at another
  // level.
  EXPECT_EQ(log.Count(LogType::Error), 5u);
  EXPECT_EQ(log.Lines().size(), 5u);
}

}  // namespace
}  // namespace kingdoms
