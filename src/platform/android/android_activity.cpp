#include "platform/android/android_activity.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/device/device_memory.h"
#include "platform/device/platform_log.h"
#include "platform/device/read_file.h"
#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

constexpr std::string_view kLoopbackType = "772";  // the kernel's hardware type of loopback devices

std::atomic<bool>& Available() {
  static std::atomic<bool> available{true};
  return available;
}

char ArgumentLetter(const AndroidValue& value) {
  constexpr char kLetters[] = {'-', 'i', 'l', 'f', 's', 'b'};
  static_assert(std::size(kLetters) == std::variant_size_v<AndroidValue>);
  return kLetters[value.index()];
}

bool ArgumentsMatch(std::string_view expected, const AndroidArgs& args) {
  if (expected.size() != args.size()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (ArgumentLetter(args[i]) != expected[i]) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string ReadTrimmed(const std::filesystem::path& path) {
  return std::string(Trim(ReadWholeFile(path.string()).value_or("")));
}

bool IsZeroAddress(std::string_view address) {
  return std::all_of(address.begin(), address.end(), [](char c) { return c == '0' || c == ':'; });
}

}  // namespace

const AndroidActivity::Method AndroidActivity::kMethods[] = {
    {"AndroidLogact", "s", &AndroidActivity::Logact},
    {"AndroidToast", "s", &AndroidActivity::Toast},
    {"getTotalMemory", "", &AndroidActivity::GetTotalMemory},
    {"getAvailMemory", "", &AndroidActivity::GetAvailMemory},
    {"getCurrentProcessMemory", "", &AndroidActivity::GetCurrentProcessMemory},
    {"getMaxCpuFreq", "", &AndroidActivity::GetMaxCpuFreq},
    {"GetMacAddress", "", &AndroidActivity::GetMacAddress},
};

AndroidActivity* AndroidActivity::Current() {
  static AndroidActivity activity;
  return Available().load() ? &activity : nullptr;
}

void AndroidActivity::SetAvailable(bool available) { Available().store(available); }

AndroidValue AndroidActivity::Call(std::string_view method, const AndroidArgs& args) {
  const auto entry = std::find_if(std::begin(kMethods), std::end(kMethods),
                                  [method](const Method& m) { return m.name == method; });
  if (entry == std::end(kMethods)) {
    PlatformLog::Write(LogType::Warning, "AndroidActivity: unknown method \"" + std::string(method) + "\"");
    return {};
  }
  if (!ArgumentsMatch(entry->arguments, args)) {
    PlatformLog::Write(LogType::Warning,
                       "AndroidActivity: wrong arguments for \"" + std::string(method) + "\"");
    return {};
  }
  return (this->*(entry->handler))(args);
}

AndroidValue AndroidActivity::Logact(const AndroidArgs& args) {
  SystemLog::Write("app", std::get<std::string>(args[0]));
  return {};
}

AndroidValue AndroidActivity::Toast(const AndroidArgs& args) {
  lastToast_ = std::get<std::string>(args[0]);
  SystemLog::Write("toast", lastToast_);
  return {};
}

AndroidValue AndroidActivity::GetTotalMemory(const AndroidArgs&) {
  return static_cast<std::int64_t>(DeviceMemory::TotalBytes());
}

AndroidValue AndroidActivity::GetAvailMemory(const AndroidArgs&) {
  return static_cast<float>(DeviceMemory::AvailableBytes());
}

AndroidValue AndroidActivity::GetCurrentProcessMemory(const AndroidArgs&) {
  return static_cast<float>(DeviceMemory::ProcessResidentKiB());
}

AndroidValue AndroidActivity::GetMaxCpuFreq(const AndroidArgs&) {
  const std::string text = ReadTrimmed(sysRoot_ + "/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  std::int32_t kHz = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kHz);
  const bool whole = error == std::errc() && end == text.data() + text.size() && !text.empty() && kHz >= 0;
  return whole ? kHz : 0;
}

AndroidValue AndroidActivity::GetMacAddress(const AndroidArgs&) {
  std::vector<std::filesystem::path> interfaces;
  std::error_code ec;
  std::filesystem::directory_iterator it(sysRoot_ + "/class/net", ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    interfaces.push_back(it->path());
  }
  std::sort(interfaces.begin(), interfaces.end());
  for (const std::filesystem::path& interface : interfaces) {
    if (ReadTrimmed(interface / "type") == kLoopbackType) continue;
    const std::string address = ReadTrimmed(interface / "address");
    if (!address.empty() && !IsZeroAddress(address)) return address;
  }
  return std::string();
}

}  // namespace kingdoms
