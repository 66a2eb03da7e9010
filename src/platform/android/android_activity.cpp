/*
 * Answers calls made by method name. Call goes through TryCall, which finds the row in kMethods,
 * checks the arguments against the row's letters and only then runs the handler, so handlers take
 * their arguments without checking types again. Handlers read device figures, copy or load files,
 * start a download, or forward to the channel plugin; requests to install or restart go through
 * AskHost. State carries over between calls: CopyCompleteDir leaves the count that
 * GetCopiedFileCount reports, and DownloadGame leaves the download that InstallApk needs.
 */
#include "platform/android/android_activity.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/android/android_files.h"
#include "platform/android/android_messages.h"
#include "platform/android/game_download.h"
#include "platform/channel/channel_plugin.h"
#include "platform/device/app_folders.h"
#include "platform/device/device_memory.h"
#include "platform/device/platform_log.h"
#include "platform/device/read_file.h"
#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

constexpr std::string_view kLoopbackType = "772";  // the kernel's hardware type of loopback devices

// The switch is a local static, so it is initialised on first use, even when that happens during
// another file's static initialisation. It is atomic because Current and SetAvailable may be
// called from any thread.
std::atomic<bool>& Available() {
  static std::atomic<bool> available{true};
  return available;
}

// The letters must stand in the order of AndroidValue's alternatives, with '-' for the empty
// value. The assertion compares only the counts, so two alternatives that change places still
// compile but get each other's letter.
char ArgumentLetter(const AndroidValue& value) {
  constexpr char kLetters[] = {'-', 'i', 'l', 'f', 's', 'b'};
  static_assert(std::size(kLetters) == std::variant_size_v<AndroidValue>);
  return kLetters[value.index()];
}

// 'S' takes a string or the empty value, while 's' takes a string only. An empty value therefore
// reaches DownloadGame ("SS") but is refused for SetupApk ("s").
bool ArgumentFits(char expected, const AndroidValue& value) {
  const char given = ArgumentLetter(value);
  return given == expected || (expected == 'S' && (given == 's' || given == '-'));
}

// The sizes are compared first, which keeps expected[i] in range below.
bool ArgumentsMatch(std::string_view expected, const AndroidArgs& args) {
  if (expected.size() != args.size()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!ArgumentFits(expected[i], args[i])) return false;
  }
  return true;
}

// For arguments the table marks 's'; std::get throws for any other type. The reference points into
// args and lasts only as long as they do.
const std::string& Text(const AndroidArgs& args, size_t index) { return std::get<std::string>(args[index]); }

std::optional<std::string> OptionalText(const AndroidArgs& args, size_t index) {
  if (!std::holds_alternative<std::string>(args.at(index))) return std::nullopt;
  return std::get<std::string>(args.at(index));
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The file's text is a temporary that ends with this statement, so the trimmed view has to be
// copied into a string here. A missing file and a blank one both give "".
std::string ReadTrimmed(const std::filesystem::path& path) {
  return std::string(Trim(ReadWholeFile(path.string()).value_or("")));
}

// Accepts zeros in any number of groups, such as "00:00:00:00". An empty address also counts as
// zero.
bool IsZeroAddress(std::string_view address) {
  return std::all_of(address.begin(), address.end(), [](char c) { return c == '0' || c == ':'; });
}

}  // namespace

// Names are matched exactly, case included, and the first match wins. The letters and the handler
// have to change together: "issssss" is what lets SdkUpdateRoleData take an int32 at index 0 and
// strings at 1 to 6.
const AndroidActivity::Method AndroidActivity::kMethods[] = {
    {"AndroidLogact", "s", &AndroidActivity::Logact},
    {"AndroidToast", "s", &AndroidActivity::Toast},
    {"getTotalMemory", "", &AndroidActivity::GetTotalMemory},
    {"getAvailMemory", "", &AndroidActivity::GetAvailMemory},
    {"getCurrentProcessMemory", "", &AndroidActivity::GetCurrentProcessMemory},
    {"getMaxCpuFreq", "", &AndroidActivity::GetMaxCpuFreq},
    {"GetMacAddress", "", &AndroidActivity::GetMacAddress},
    {"SetupApk", "s", &AndroidActivity::SetupApk},
    {"restart", "", &AndroidActivity::Restart},
    {"CopyCompleteDir", "ss", &AndroidActivity::CopyCompleteDir},
    {"GetCopiedFileCount", "", &AndroidActivity::GetCopiedFileCount},
    {"LoadFileToBytes", "s", &AndroidActivity::LoadFileToBytes},
    {"TestChannelInit", "", &AndroidActivity::TestChannelInit},
    {"DownloadGame", "SS", &AndroidActivity::DownloadGame},
    {"InstallApk", "", &AndroidActivity::InstallApk},
    {"CheckCameraPermission", "", &AndroidActivity::CheckCameraPermission},
    {"SDKInit", "", &AndroidActivity::SdkInit},
    {"SDKLogin", "", &AndroidActivity::SdkLogin},
    {"SDKLogout", "", &AndroidActivity::SdkLogout},
    {"SDKExit", "", &AndroidActivity::SdkExit},
    {"SDKLoginGame", "ss", &AndroidActivity::SdkLoginGame},
    {"SDKUpdateRoleData", "issssss", &AndroidActivity::SdkUpdateRoleData},
    {"SDKGetpid", "", &AndroidActivity::SdkGetpid},
    {"SDKGetgameid", "", &AndroidActivity::SdkGetgameid},
    {"SDKGetChannelKey", "", &AndroidActivity::SdkGetChannelKey},
    {"SDKGetDeepChannel", "", &AndroidActivity::SdkGetDeepChannel},
};

// The same object comes back after the switch has been off and on again, with its state kept.
AndroidActivity* AndroidActivity::Current() {
  static AndroidActivity activity;
  return Available().load() ? &activity : nullptr;
}

void AndroidActivity::SetAvailable(bool available) { Available().store(available); }

AndroidValue AndroidActivity::Call(std::string_view method, const AndroidArgs& args) {
  Result<AndroidValue> result = TryCall(method, args);
  if (!result) {
    PlatformLog::Write(LogType::Warning, "AndroidActivity: " + result.error());
    return {};
  }
  return std::move(result).value();
}

// A refused call returns before any handler runs, so it leaves the activity's state untouched.
Result<AndroidValue> AndroidActivity::TryCall(std::string_view method, const AndroidArgs& args) {
  const auto entry = std::find_if(std::begin(kMethods), std::end(kMethods),
                                  [method](const Method& m) { return m.name == method; });
  if (entry == std::end(kMethods)) return Status::Error("unknown method \"" + std::string(method) + "\"");
  if (!ArgumentsMatch(entry->arguments, args)) {
    return Status::Error("wrong arguments for \"" + std::string(method) + "\"");
  }
  return (this->*(entry->handler))(args);
}

// Also drops the host handler and the last toast. sysRoot_ and the availability switch stay as
// they are; whoever changed them has to restore them.
void AndroidActivity::Reset() {
  hostHandler_ = nullptr;
  hostRequests_.clear();
  copiedFiles_ = 0;
  download_.reset();
  lastToast_.clear();
}

// The request is recorded before the handler runs, so it is in HostRequests() even when no handler
// is set, and a handler can already see it there.
void AndroidActivity::AskHost(HostRequest request) {
  hostRequests_.push_back(request);
  if (hostHandler_) hostHandler_(request);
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
  // A float keeps 24 significant bits: between 4 and 8 GiB the figure is rounded to a multiple of
  // 512 bytes.
  return static_cast<float>(DeviceMemory::AvailableBytes());
}

AndroidValue AndroidActivity::GetCurrentProcessMemory(const AndroidArgs&) {
  return static_cast<float>(DeviceMemory::ProcessResidentKiB());
}

AndroidValue AndroidActivity::GetMaxCpuFreq(const AndroidArgs&) {
  const std::string text = ReadTrimmed(sysRoot_ + "/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  std::int32_t kHz = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kHz);
  // The whole text has to be one number. "12 34" stops at the space, "99999999999" overflows
  // int32, and "-5" parses but is negative; all of them give 0.
  const bool whole = error == std::errc() && end == text.data() + text.size() && !text.empty() && kHz >= 0;
  return whole ? kHz : 0;
}

AndroidValue AndroidActivity::GetMacAddress(const AndroidArgs&) {
  std::vector<std::filesystem::path> interfaces;
  std::error_code ec;
  // The error code overloads keep a missing folder from throwing: the loop then does not run and
  // the answer is "".
  std::filesystem::directory_iterator it(sysRoot_ + "/class/net", ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    interfaces.push_back(it->path());
  }
  // Directory iteration has no defined order; sorting makes "first by name" hold, so eth1 comes
  // before wlan0.
  std::sort(interfaces.begin(), interfaces.end());
  for (const std::filesystem::path& interface : interfaces) {
    if (ReadTrimmed(interface / "type") == kLoopbackType) continue;
    const std::string address = ReadTrimmed(interface / "address");
    if (!address.empty() && !IsZeroAddress(address)) return address;
  }
  // An empty string rather than {}, which would be the empty value and not the string that callers
  // expect. LoadFileToBytes returns an empty vector on failure for the same reason.
  return std::string();
}

AndroidValue AndroidActivity::SetupApk(const AndroidArgs& args) {
  AskHost({HostRequest::Kind::InstallPackage, Text(args, 0)});
  return {};
}

AndroidValue AndroidActivity::Restart(const AndroidArgs&) {
  AskHost({HostRequest::Kind::Restart, {}});
  return {};
}

AndroidValue AndroidActivity::CopyCompleteDir(const AndroidArgs& args) {
  // Cleared before the folder check, so that after a refused copy GetCopiedFileCount gives 0 and
  // not the count of an earlier copy.
  copiedFiles_ = 0;
  const std::string& source = Text(args, 0);
  const std::string& target = Text(args, 1);
  if (!IsInsideFolder(AppFolders::PersistentDataPath(), target)) {
    PlatformLog::Write(LogType::Warning, "CopyCompleteDir: " + target + " is outside the data folder");
    return {};
  }
  int copied = 0;
  const Status status = CopyFolder(source, target, copied);
  // Stored before the status is looked at, so a copy that fails part way still reports the count
  // CopyFolder left.
  copiedFiles_ = copied;
  if (!status) PlatformLog::Write(LogType::Warning, "CopyCompleteDir: " + status.Describe());
  return {};
}

AndroidValue AndroidActivity::GetCopiedFileCount(const AndroidArgs&) { return copiedFiles_; }

AndroidValue AndroidActivity::LoadFileToBytes(const AndroidArgs& args) {
  const std::optional<std::string> bytes = ReadWholeFile(Text(args, 0));
  if (!bytes) {
    PlatformLog::Write(LogType::Warning, "LoadFileToBytes: cannot read " + Text(args, 0));
    return std::vector<std::uint8_t>();
  }
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

AndroidValue AndroidActivity::TestChannelInit(const AndroidArgs&) {
  SendAndroidMessage(kAndroidListenerObject, "InitCallback", "TestChannel initialised");
  return {};
}

AndroidValue AndroidActivity::DownloadGame(const AndroidArgs& args) {
  // The earlier download is forgotten even if this request is refused; a later InstallApk then
  // answers "1" instead of installing the old package.
  download_.reset();
  const std::optional<std::string> url = OptionalText(args, 0);
  const std::optional<std::string> name = OptionalText(args, 1);
  // Each test for absence comes before the value is used. The name is appended to the data
  // folder's path below, so it must not carry folders of its own.
  if (!url || url->empty() || !name || !IsPlainFileName(*name)) {
    PlatformLog::Write(LogType::Warning, "DownloadGame: needs an address and a plain file name");
    SendAndroidMessage(kAndroidListenerObject, "DownloadGameCallback", "-1");
    return {};
  }
  download_ = GameDownload::Start(*url, AppFolders::PersistentDataPath() + "/" + *name);
  return {};
}

// A download that is still running or has failed counts the same as none. "0" means that the
// request went to the host, not that the package has been installed.
AndroidValue AndroidActivity::InstallApk(const AndroidArgs&) {
  const bool downloaded = download_ && download_->succeeded();
  if (downloaded) AskHost({HostRequest::Kind::InstallPackage, download_->savePath()});
  SendAndroidMessage(kAndroidListenerObject, "InstallApkCallback", downloaded ? "0" : "1");
  return {};
}

AndroidValue AndroidActivity::CheckCameraPermission(const AndroidArgs&) {
  SystemLog::Write("app", "camera permission: not needed on this device");
  return {};
}

AndroidValue AndroidActivity::SdkInit(const AndroidArgs&) {
  ChannelPlugin::Current().Init();
  return {};
}

AndroidValue AndroidActivity::SdkLogin(const AndroidArgs&) {
  ChannelPlugin::Current().Login();
  return {};
}

AndroidValue AndroidActivity::SdkLogout(const AndroidArgs&) {
  ChannelPlugin::Current().Logout();
  return {};
}

AndroidValue AndroidActivity::SdkExit(const AndroidArgs&) {
  ChannelPlugin::Current().Exit();
  return {};
}

AndroidValue AndroidActivity::SdkLoginGame(const AndroidArgs& args) {
  ChannelPlugin::Current().LoginGame(Text(args, 0), Text(args, 1));
  return {};
}

// Argument 0 is the scene, passed beside the record. The other six are all strings, so mixing up
// two indices would pass both the compiler and the argument check.
AndroidValue AndroidActivity::SdkUpdateRoleData(const AndroidArgs& args) {
  ChannelRoleRecord record;
  record.serverId = Text(args, 1);
  record.serverName = Text(args, 2);
  record.roleId = Text(args, 3);
  record.roleName = Text(args, 4);
  record.roleLevel = Text(args, 5);
  record.roleCreateTime = Text(args, 6);
  ChannelPlugin::Current().RoleData(std::get<std::int32_t>(args[0]), record);
  return {};
}

AndroidValue AndroidActivity::SdkGetpid(const AndroidArgs&) { return ChannelPlugin::Current().settings().pid; }
AndroidValue AndroidActivity::SdkGetgameid(const AndroidArgs&) { return ChannelPlugin::Current().settings().gameId; }
AndroidValue AndroidActivity::SdkGetChannelKey(const AndroidArgs&) {
  return ChannelPlugin::Current().settings().channelKey;
}
AndroidValue AndroidActivity::SdkGetDeepChannel(const AndroidArgs&) {
  return ChannelPlugin::Current().settings().deepChannel;
}

}  // namespace kingdoms
