/*
 * Tests the calls that answer from the device or write to the system log, and how unfitting calls
 * are refused. The fixture tests write small files below a temporary /sys root, call the activity
 * by method name and compare both the type and the value of the answer. The last test leaves the
 * fixture out and compares the answers with what the running machine's own /sys and /proc files
 * say.
 */
#include "platform/android/android_activity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/device/device_memory.h"
#include "platform/device/log_capture.h"
#include "platform/android/activity_test_fixture.h"
#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

using AndroidActivityTest = testing::ActivityFixture;

TEST_F(AndroidActivityTest, LogAndToastGoToTheSystemLog) {
  SystemLog::Clear();
  const AndroidValue logged = activity_->Call("AndroidLogact", {std::string("error boom")});
  const AndroidValue toasted = activity_->Call("AndroidToast", {std::string("网络断开")});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(logged));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(toasted));
  EXPECT_EQ(SystemLog::RecentLines(), (std::vector<std::string>{"app: error boom", "toast: 网络断开"}));
  EXPECT_EQ(activity_->LastToast(), "网络断开");
}

TEST_F(AndroidActivityTest, MemoryFiguresHaveTheirTypesAndUnits) {
  const AndroidValue total = activity_->Call("getTotalMemory");
  // An assertion that ends the test, since std::get on the wrong alternative would throw.
  ASSERT_TRUE(std::holds_alternative<std::int64_t>(total));
  EXPECT_EQ(std::get<std::int64_t>(total), static_cast<std::int64_t>(DeviceMemory::TotalBytes()));

  const AndroidValue available = activity_->Call("getAvailMemory");
  ASSERT_TRUE(std::holds_alternative<float>(available));
  EXPECT_GT(std::get<float>(available), 0);
  // The total is converted to float as well, so both sides are rounded the same way and rounding
  // alone cannot make the available memory look larger.
  EXPECT_LE(std::get<float>(available), static_cast<float>(std::get<std::int64_t>(total)));

  // Kilobytes: a running test process is far above 1 MiB but far below its device's total.
  const AndroidValue process = activity_->Call("getCurrentProcessMemory");
  ASSERT_TRUE(std::holds_alternative<float>(process));
  EXPECT_GT(std::get<float>(process), 1024);
  EXPECT_LT(std::get<float>(process), static_cast<float>(std::get<std::int64_t>(total)) / 1024);
}

TEST_F(AndroidActivityTest, MaxCpuFreqReadsCpu0InKiloHertz) {
  const std::string file = "devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
  // Variants are equal only when they hold the same alternative, so this also checks that the
  // answer is an int32.
  EXPECT_EQ(activity_->Call("getMaxCpuFreq"), AndroidValue(std::int32_t{0}));  // no such file
  // The refused texts cover an empty file, no number, text after the number, a negative number and
  // one above int32's limit of 2147483647. Each case overwrites the file of the one before.
  const std::map<std::string, std::int32_t> cases = {
      {"2400000\n", 2400000}, {"1800000", 1800000}, {"", 0},           {"abc\n", 0},
      {"12 34\n", 0},         {"-5\n", 0},          {"99999999999\n", 0},
  };
  for (const auto& [text, expected] : cases) {
    WriteSysFile(file, text);
    EXPECT_EQ(activity_->Call("getMaxCpuFreq"), AndroidValue(expected)) << text;
  }
}

TEST_F(AndroidActivityTest, MacAddressOfTheFirstInterfaceThatIsNotLoopback) {
  struct Interface {
    std::string name;
    std::string type;
    std::string address;
  };
  struct Case {
    std::vector<Interface> interfaces;
    std::string expected;
  };
  // In the fourth case wlan0 is written first, but eth1 wins by name. In the last, a-lo is skipped
  // for its type although its address is not zero, b-tun for its empty address and c-sit for its
  // zeros, which leaves d-eth.
  const Case cases[] = {
      {{}, ""},
      {{{"lo", "772", "00:00:00:00:00:00"}}, ""},
      {{{"lo", "772", "00:00:00:00:00:00"}, {"eth0", "1", "52:54:00:12:34:56"}}, "52:54:00:12:34:56"},
      {{{"wlan0", "1", "aa:bb:cc:dd:ee:01"}, {"eth1", "1", "aa:bb:cc:dd:ee:02"}}, "aa:bb:cc:dd:ee:02"},
      {{{"a-lo", "772", "02:00:00:00:00:01"}, {"b-tun", "65534", ""}, {"c-sit", "776", "00:00:00:00"},
        {"d-eth", "1", "02:42:ac:11:00:02"}},
       "02:42:ac:11:00:02"},
  };
  for (const Case& c : cases) {
    // Interfaces of the previous case would otherwise still be found. The empty net folder is made
    // anew so that the first case tests a folder without interfaces; the missing folder is tested
    // at the end.
    fs::remove_all(fs::path(sys_.Path()) / "class");
    fs::create_directories(fs::path(sys_.Path()) / "class/net");
    for (const Interface& i : c.interfaces) {
      WriteSysFile("class/net/" + i.name + "/type", i.type + "\n");
      WriteSysFile("class/net/" + i.name + "/address", i.address + "\n");
    }
    EXPECT_EQ(activity_->Call("GetMacAddress"), AndroidValue(c.expected)) << "expected " << c.expected;
  }
  fs::remove_all(fs::path(sys_.Path()) / "class");
  EXPECT_EQ(activity_->Call("GetMacAddress"), AndroidValue(std::string()));  // no network folder
}

TEST_F(AndroidActivityTest, UnknownMethodsAndWrongArgumentsGiveAWarningAndNothing) {
  activity_->Call("AndroidToast", {std::string("first")});
  const AndroidArgs noArgs;
  const AndroidArgs wrongType{std::int32_t{3}};
  const AndroidArgs tooMany{std::string("a"), std::string("b")};
  // Covers an unknown name, a name in the wrong case, and too few, wrongly typed and too many
  // arguments.
  const std::pair<std::string, AndroidArgs> calls[] = {
      {"NoSuchMethod", noArgs}, {"androidtoast", {std::string("x")}}, {"AndroidToast", noArgs},
      {"AndroidToast", wrongType}, {"AndroidToast", tooMany}, {"getTotalMemory", tooMany},
  };
  for (const auto& [method, args] : calls) {
    // A new capture for each call, so the count of one belongs to that call alone.
    LogCapture log;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(activity_->Call(method, args))) << method;
    EXPECT_EQ(log.Count(LogType::Warning), 1u) << method;
  }
  // Had a refused call reached the handler, the last toast would have changed.
  EXPECT_EQ(activity_->LastToast(), "first");
}

TEST_F(AndroidActivityTest, DeviceWithoutActivity) {
  AndroidActivity::SetAvailable(false);
  EXPECT_EQ(AndroidActivity::Current(), nullptr);
  AndroidActivity::SetAvailable(true);
  EXPECT_EQ(AndroidActivity::Current(), activity_);
}

}  // namespace
}  // namespace kingdoms

namespace kingdoms {
namespace {

// Against the machine itself rather than a fixture: the figures the stand-in reports are the
// machine's own.
TEST(AndroidActivityMachineTest, FiguresAreTheMachinesOwn) {
  // Reads the real /sys: that is the activity's default root, and the fixture's TearDown puts it
  // back after the other tests.
  AndroidActivity* activity = AndroidActivity::Current();
  ASSERT_NE(activity, nullptr);

  const AndroidValue mac = activity->Call("GetMacAddress");
  ASSERT_TRUE(std::holds_alternative<std::string>(mac));
  const std::string& address = std::get<std::string>(mac);
  std::set<std::string> machineAddresses;
  std::error_code ec;
  // With the error code a missing folder does not throw at the start; the set then stays empty.
  for (const auto& entry : fs::directory_iterator("/sys/class/net", ec)) {
    std::ifstream file(entry.path() / "address");
    std::string line;
    if (std::getline(file, line)) machineAddresses.insert(line);
  }
  // A machine with only a loopback interface rightly answers "", and then there is nothing to
  // compare.
  if (!address.empty()) {
    EXPECT_TRUE(std::regex_match(address, std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << address;
    EXPECT_NE(address, "00:00:00:00:00:00");
    EXPECT_EQ(machineAddresses.count(address), 1u) << address;
  }

  // /proc/meminfo's MemTotal, in kB.
  std::ifstream meminfo("/proc/meminfo");
  // The loop reads the first word of each line and drops the rest, so it stops right after
  // "MemTotal:" and the next read takes the number. If the key or the file is missing, that read
  // fails, totalKiB stays 0 and the assertion ends the test.
  std::string key;
  std::int64_t totalKiB = 0;
  while (meminfo >> key && key != "MemTotal:") meminfo.ignore(1 << 10, '\n');
  meminfo >> totalKiB;
  ASSERT_GT(totalKiB, 0);
  const std::int64_t total = std::get<std::int64_t>(activity->Call("getTotalMemory"));
  EXPECT_EQ(total, totalKiB * 1024);
  const float available = std::get<float>(activity->Call("getAvailMemory"));
  EXPECT_GT(available, 0);
  EXPECT_LE(available, static_cast<float>(total));
  const float processKiB = std::get<float>(activity->Call("getCurrentProcessMemory"));
  EXPECT_GT(processKiB, 0);
  EXPECT_LT(processKiB, static_cast<float>(totalKiB));
}

}  // namespace
}  // namespace kingdoms
