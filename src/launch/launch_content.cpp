/*
 * Brings the installed resources up to the server's version in steps that hand results on through
 * GameConfig, URLSetting and the members of LaunchContent. InitLocalVersion reads the packaged
 * version and lets a downloaded version file override it, InitCdnUrlVersion finds the resource
 * root, InitRemoteVersion reads the newest version from there, and StartUpdate compares the two
 * and fetches packs, so they have to run in that order. The steps that use the network are
 * coroutines that wait for their request. A failure shows a dialog whose button quits, and sets a
 * flag that keeps StartUpdate from running. AndoirdDownloadApk is a separate path that fetches a
 * whole application package.
 */
#include "launch/launch_content.h"

#include <chrono>
#include <filesystem>
#include <set>

#include "config/game_config.h"
#include "config/game_version.h"
#include "config/url_setting.h"
#include "diagnostics/format.h"
#include "diagnostics/logger.h"
#include "diagnostics/utility_game.h"
#include "download/zip_helper.h"
#include "platform/android/android_sdk_helper.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/device/platform_log.h"
#include "platform/package/builtin_resources.h"
#include "platform/web/web_request.h"

namespace kingdoms {
namespace {

constexpr const char* kStartFailed = "启动失败";
constexpr const char* kOk = "确定";

std::string Persistent() { return AppFolders::PersistentDataPath(); }

void ErrorLine(const std::string& text) { PlatformLog::Write(LogType::Error, text); }

template <typename... Args>
std::string F(std::string_view format, const Args&... args) {
  // A format that cannot be applied is logged as it stands, so a bad log line does not fail the
  // step.
  return Format(format, args...).value_or(std::string(format));
}

// Sends a GET; the calling routine waits for its answer with Answer().
std::unique_ptr<WebRequest> Get(const std::string& url) {
  auto request = std::make_unique<WebRequest>(HttpMethod::Get, url);
  request->Send();
  return request;
}

// `text` with everything from the end of "Resources=" to the next line feed (or the end)
// replaced by `version`; unchanged without the marker.
std::string WithResourceLine(std::string text, const std::string& version) {
  const std::size_t marker = text.find(version_file::kResourcesKey);
  if (marker == std::string::npos) return text;
  const std::size_t from = marker + version_file::kResourcesKey.size();
  const std::size_t to = std::min(text.find('\n', from), text.size());
  return text.replace(from, to - from, version);
}

}  // namespace

LaunchContent::LaunchContent(LaunchScreenView* screen, NoticeTipView* notice) : uiLaunch(screen), notice_(notice) {}
LaunchContent::~LaunchContent() = default;

void LaunchContent::SetCenterText(const std::string& text) {
  if (uiLaunch != nullptr) uiLaunch->SetCenterText(text);
}

void LaunchContent::Fail(const std::string& title, const std::string& text) {
  // Set even when there is no dialog to show, since StartUpdate tests it, and none of the steps
  // clears it. Control returns to the caller, which has to stop by itself.
  failed_ = true;
  if (notice_ != nullptr) notice_->ShowOneButtonTip(title, text, kOk, [] { Application::Quit(); });
}

Routine LaunchContent::Answer(const WebRequest& request) {
  const auto askedAt = std::chrono::steady_clock::now();
  // The condition refers to the caller's request, so that must outlive the wait; callers hold it
  // in their own frame or in a member.
  co_await WaitUntil{[&request] { return request.IsDone(); }};
  times_.transfers += std::chrono::steady_clock::now() - askedAt;
}

bool LaunchContent::Refused(const WebRequest& request, const std::string& title, const std::string& text) {
  // An empty error text means success. On true the failure has been logged and shown, so the
  // caller just leaves.
  if (request.Error().empty()) return false;
  Logger::LogError("{0}", request.Error());
  Fail(title, text);
  return true;
}

void LaunchContent::InitLocalVersion() {
  SetCenterText("正在获取本地版本...");
  // A missing file becomes an empty text, which the parser refuses like a damaged one. The text is
  // kept because later updates rewrite its resource line.
  resText = BuiltinResources::LoadText("version").value_or("");
  Result<VersionFileValues> values = version_file::Parse(resText);
  if (!values.ok()) {
    Logger::LogError("{0}", "the packaged version file cannot be read: " + values.error());
    Fail(kStartFailed, "读取本地版本失败！");
    return;
  }
  std::error_code ec;
  // Has to come before the record is built, so that the record carries dev.
  if (std::filesystem::exists(Persistent() + "/debug.txt", ec)) values->versionType = GameVersionType::dev;
  GameConfig::localGameVersion = values->ToGameVersion();
  GameConfig::extendPackageInstall = values->extendPackageInstall;
  // A reference into the optional: CheckABCopied changes the record in place, so it stays valid.
  const GameVersion& local = *GameConfig::localGameVersion;
  ErrorLine(F("==================================>>InitLocalVersion111 {0}  {1} networkType = {2} versionType = {3} "
              "channelId = {4} platformId = {5} loginAddress = {6} cdnAddress = {7}",
              local.resourceVersion(), GameConfig::extendPackageInstall, static_cast<int>(local.networkType),
              static_cast<int>(local.versionType), local.channelId, local.platformId, local.loginAddress,
              local.cdnAddress));
  CheckABCopied();
  ErrorLine(F("==================================>>InitLocalVersion222 {0}  {1}",
              GameConfig::localGameVersion->resourceVersion(), GameConfig::extendPackageInstall));
  if (uiLaunch != nullptr) {
    uiLaunch->SetProgramVersionTxt("app_version: " + local.programVersion());
    uiLaunch->SetResourceVersionTxt("res_version: " + GameConfig::localGameVersion->resourceVersion());
  }
  SetCenterText("获取本地版本成功");
}

void LaunchContent::CheckABCopied() {
  std::error_code ec;
  // Remains true even if the file turns out to be damaged; StartUpdate reads it to decide whether
  // to show the copying text.
  checkCopied = std::filesystem::exists(URLSetting::VERSION_URL, ec);
  if (!checkCopied) return;
  URLSetting::ASSETBUNDLE_URL = "file://" + Persistent() + "/AssetBundles/";
  std::optional<std::string> text = UtilityGame::SafeReadAllText(URLSetting::VERSION_URL);
  const std::vector<std::string> lines = version_file::Lines(text.value_or(""));
  // The second line gives the resource version and the fifth the package mask, so a shorter file
  // counts as having neither.
  const std::string resource = lines.size() >= 5 ? version_file::LineValue(lines[1]) : "";
  Result<std::uint32_t> extends = Status::Error("missing");
  if (lines.size() >= 5) {
    const std::string mask = version_file::LineValue(lines[4]);
    char* end = nullptr;
    const unsigned long value = std::strtoul(mask.c_str(), &end, 10);
    // strtoul must have used up the whole text, so "12x" is refused, as is an empty mask; a value
    // above 4294967295 would lose its upper bits in the cast.
    if (!mask.empty() && *end == '\0' && value <= 0xFFFFFFFFul) extends = static_cast<std::uint32_t>(value);
  }
  // A local file that does not give both values is left alone: the packaged version stands, and
  // the next update starts from it.
  if (!text || resource.empty() || !extends.ok()) {
    Logger::LogError("{0}", "the local version file is damaged and is ignored: " + URLSetting::VERSION_URL);
    return;
  }
  // From here on the local file's text, not the packaged one, is what DownloadResourcePacks
  // rewrites, so its other lines survive the next update.
  resText = WithResourceLine(*text, resource);
  GameConfig::localGameVersion->setResourceVersion(resource);
  GameConfig::extendPackageInstall = *extends;
}

Routine LaunchContent::InitCdnUrlVersion() {
  SetCenterText("正在获取启动地址...");
  std::unique_ptr<WebRequest> request = Get(URLSetting::START_UP_URL() + "/config.cfg");
  co_await Answer(*request);
  if (Refused(*request, kStartFailed, "获取启动地址失败！")) co_return;
  const GameVersionType type = GameConfig::versionType();
  const std::string key = type == GameVersionType::stable ? "stable_cdnres_path"
                          : type == GameVersionType::beta ? "beta_cdnres_path"
                                                          : "dev_cdnres_path";
  // Lines with other keys are skipped, and the later line wins if a key is repeated. Without a
  // match SERVER_RESOURCE_URL keeps its earlier value, and InitRemoteVersion fails if that is
  // empty.
  for (const std::string& line : version_file::Lines(request->Text())) {
    if (line.starts_with(key)) {
      URLSetting::SERVER_RESOURCE_URL = version_file::LineValue(line);
    } else if (line.starts_with("islogEnabled")) {
      PlatformLog::SetEnabled(version_file::LineValue(line) == "true");
    }
  }
  ErrorLine("============================================>>InitCdnUrlVersion " + URLSetting::SERVER_RESOURCE_URL);
  SetCenterText("获取启动地址成功");
}

Routine LaunchContent::InitRemoteVersion() {
  if (URLSetting::SERVER_RESOURCE_URL.empty()) {  // the configuration named no resource root
    Logger::LogError("{0}", "the start-up configuration names no resource root for this build");
    Fail(kStartFailed, "获取最新版本失败！");
    co_return;
  }
  const std::string address = URLSetting::SERVER_RESOURCE_URL + "version.cfg";
  AndroidSDKHelper::AndroidLogcat(address);
  std::unique_ptr<WebRequest> request = Get(address);
  co_await Answer(*request);
  if (Refused(*request, kStartFailed, "获取最新版本失败！")) co_return;
  const std::vector<std::string> lines = version_file::Lines(request->Text());
  // A missing line or one without '=' gives an empty text, so a short answer ends in the version
  // check below instead of an out-of-range read.
  auto value = [&](std::size_t i) {
    if (i >= lines.size()) return std::string();
    const std::size_t equals = lines[i].find('=');
    return equals == std::string::npos ? std::string() : lines[i].substr(equals + 1);
  };
  const std::string program = value(0);
  const std::string resource = value(1);
  // Each version is compared with itself just to learn whether it parses; the outcome of the
  // comparison is ignored. This keeps a bad version out of the record that StartUpdate and
  // SelectPacks compare with.
  if (!GameVersion::IsLess(program, program).ok() || !GameVersion::IsLess(resource, resource).ok()) {
    Logger::LogError("{0}", "the remote version file carries a version that is not four numbers: " + program +
                                " / " + resource);
    Fail(kStartFailed, "获取最新版本失败！");
    co_return;
  }
  GameConfig::remoteGameVersion =
      GameVersion(program, resource, GameVersionType::dev, NetworkType::local, 0, "nb", "1", "", "");
  SetCenterText("获取最新版本成功");
}

Routine LaunchContent::StartUpdate() {
  // The code below and the routines it calls dereference both records without testing them.
  if (failed_ || !GameConfig::localGameVersion || !GameConfig::remoteGameVersion) co_return;
  ErrorLine(F("======================================>>StartUpdate {0}", GameConfig::assetBundleCount()));
  // With a bundle count of zero the complete archive is fetched without comparing versions.
  if (GameConfig::assetBundleCount() == 0) {
    co_await DownloadCompleteZipFile();
    co_return;
  }
  if (!checkCopied) {
    SetCenterText("正在拷贝文件...");
    if (uiLaunch != nullptr) uiLaunch->SetProgressActive(true);
  }
  const std::string local = GameConfig::localGameVersion->resourceVersion();
  const std::string remote = GameConfig::remoteGameVersion->resourceVersion();
  ErrorLine("======================================>>resourceVersion  " + local + " //  " + remote);
  URLSetting::ASSETBUNDLE_URL = "file://" + Persistent() + "/AssetBundles/";
  Result<bool> older = GameVersion::IsLess(local, remote);
  if (!older.ok()) {
    Logger::LogError("{0}", older.error());
    Fail(kStartFailed, "本地版本号无效！");
    co_return;
  }
  if (*older) {
    ErrorLine("======================================>>StartUpdate222");
    co_await DownloadUpdateZipFile();
  }
}

Routine LaunchContent::DownloadCompleteZipFile() {
  // A single entry in the form SelectPacks produces, so the same loop can apply it. Its target is
  // the remote version, to which the local version jumps in one step.
  downloadResVersion = {{GameConfig::remoteGameVersion->resourceVersion(),
                         URLSetting::SERVER_RESOURCE_URL + "assetbundles.zip"}};
  co_await DownloadResourcePacks();
}

Result<std::vector<std::pair<std::string, std::string>>> LaunchContent::SelectPacks(const std::string& updateList,
                                                                                    const std::string& localVersion,
                                                                                    const std::string& remoteVersion,
                                                                                    const std::string& resourceRoot) {
  const std::vector<std::string> lines = version_file::Lines(updateList);
  std::vector<std::pair<std::string, std::string>> packs;
  std::set<std::string> targets;
  std::size_t matched = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t dash = line.find('-');
    if (dash == std::string::npos) continue;
    const std::string source = line.substr(0, dash);
    const std::string target = line.substr(dash + 1, line.find('-', dash + 1) - dash - 1);
    // Checked before selection, so a repeated target refuses the whole list even if neither pack
    // would be taken.
    if (!targets.insert(target).second) {
      return Status::Error("the update list has two packs for " + target);
    }
    PlatformLog::Write(LogType::Log, F("======================================>>DownloadUpdateZipFile222 {0}  {1}   {2}",
                                       static_cast<std::int64_t>(matched), source, target));
    Result<bool> beyond = GameVersion::IsLess(remoteVersion, target);
    if (!beyond.ok()) return beyond.status();
    bool take = false;
    // matched starts past the last index, so this branch holds until the first match. It also
    // covers targets beyond the remote version, which are taken only if they start exactly at the
    // local one.
    if (i <= matched || *beyond) {
      if (source == localVersion) {
        take = true;
        matched = i;
      }
    } else {
      take = true;
    }
    if (take) packs.emplace_back(target, resourceRoot + line + "/update.zip");
  }
  return packs;
}

Routine LaunchContent::DownloadUpdateZipFile() {
  downloadResVersion.clear();
  std::unique_ptr<WebRequest> request = Get(URLSetting::SERVER_RESOURCE_URL + "updates.cfg");
  co_await Answer(*request);
  if (Refused(*request, kStartFailed, "获取版本更新信息失败！")) co_return;
  const std::string list = request->Text();
  PlatformLog::Write(LogType::Log, "======================================>>DownloadUpdateZipFile000 " + list);
  PlatformLog::Write(LogType::Log, F("======================================>>DownloadUpdateZipFile111 {0}",
                                     static_cast<std::int64_t>(version_file::Lines(list).size())));
  Result<std::vector<std::pair<std::string, std::string>>> packs =
      SelectPacks(list, GameConfig::localGameVersion->resourceVersion(),
                  GameConfig::remoteGameVersion->resourceVersion(), URLSetting::SERVER_RESOURCE_URL);
  if (!packs.ok()) {
    Logger::LogError("{0}", packs.error());
    Fail(kStartFailed, "版本更新信息有误！");
    co_return;
  }
  downloadResVersion = std::move(*packs);
  PlatformLog::Write(LogType::Log, F("======================================>>DownloadUpdateZipFile {0}",
                                     static_cast<std::int64_t>(downloadResVersion.size())));
  // The list has been copied out, so its answer is released before the pack downloads begin.
  request.reset();
  co_await DownloadResourcePacks();
}

Routine LaunchContent::DownloadResourcePacks() {
  downloadingResPack = true;
  const std::string temporary = Persistent() + "/update.zip";
  // The loop holds references into downloadResVersion across its waits, so the list must not
  // change until it ends. A failure breaks off the chain but leaves the packs already applied in
  // place.
  for (const auto& [target, address] : downloadResVersion) {
    PlatformLog::Write(LogType::Log, "=================================>>DownloadResourcePacks " + target + " " + address);
    if (uiLaunch != nullptr) uiLaunch->SetProgressActive(true);
    SetCenterText("正在下载" + target + "更新包...");
    zipRequest = Get(address);
    co_await Answer(*zipRequest);
    if (Refused(*zipRequest, kStartFailed, "下载更新包失败！")) break;
    PlatformLog::Write(LogType::Log,
                       "=================================>>DownloadResourcePacks Success " + target + " " + address);
    AndroidSDKHelper::AndroidLogcat("正在解压资源... " + target);
    SetCenterText("正在解压资源...");
    // Refers to memory of zipRequest, so the request is released only at the end of the round.
    const WebBytes& body = zipRequest->Bytes();
    const auto unpackAt = std::chrono::steady_clock::now();
    Status unpacked = UtilityGame::SafeWriteAllBytes(temporary, body)
                          ? ZipHelper::DecomparessFile(temporary, Persistent() + "/", "", true)
                          : Status::Error(ZipHelper::kUnpackError, "cannot write " + temporary);
    UtilityGame::SafeDeleteFile(temporary);
    times_.unpacking += std::chrono::steady_clock::now() - unpackAt;
    if (!unpacked.ok()) {
      Logger::LogError("{0}", unpacked.Describe());
      Fail(kStartFailed, unpacked.message());
      break;
    }
    SetCenterText("解压成功");
    // The version moves on only after unpacking succeeded; recorded earlier, a failed pack would
    // look finished at the next start. Recording it after each pack lets a chain of three that
    // stops after the first go on from there. On a first update resText is the packaged text, so
    // the local file begins as a copy of it.
    resText = WithResourceLine(resText, target);
    UtilityGame::SafeWriteAllText(URLSetting::VERSION_URL, resText);
    GameConfig::localGameVersion->setResourceVersion(target);
    ++appliedPacks_;
    if (uiLaunch != nullptr) {
      uiLaunch->SetProgramVersionTxt("app_version: " + GameConfig::localGameVersion->programVersion());
      uiLaunch->SetResourceVersionTxt("res_version: " + target);
    }
    zipRequest.reset();
  }
  // Leaving the loop by break skips the reset inside it, so the request is released here.
  zipRequest.reset();
  downloadingResPack = false;
}

}  // namespace kingdoms

namespace kingdoms {

std::string LaunchContent::SharedStorageRoot() {
  // The file name is appended directly, so a root that is set must end in a slash, as the default
  // does.
  return sharedStorageRoot.empty() ? Persistent() + "/SharedStorage/" : sharedStorageRoot;
}

Routine LaunchContent::AndoirdDownloadApk() {
  SetCenterText("正在下载游戏...");
  if (uiLaunch != nullptr) {
    uiLaunch->SetProgressActive(true);
    uiLaunch->SetProgressBarValue(0);
  }
  // The address and the saved file's name both need the remote version, so this is settled before
  // a request is sent or the downloading flag is set.
  if (!GameConfig::remoteGameVersion) {
    Logger::LogError("{0}", "no remote version: the application package cannot be named");
    Fail("下载失败", "下载APK失败！");
    co_return;
  }
  downloadApkRequest = Get(URLSetting::APK_DOWNLOAD_URL());
  downloadingApk = true;
  co_await Answer(*downloadApkRequest);
  if (!Refused(*downloadApkRequest, "下载失败", "下载APK失败！")) {
    SetCenterText("下载APK成功");
    const std::string saved = SharedStorageRoot() + GameConfig::remoteGameVersion->GetProgramVersionString() + ".apk";
    UtilityGame::CheckFileAndCreateDirWhenNeeded(saved);
    UtilityGame::SafeWriteAllBytes(saved, downloadApkRequest->Bytes());
    AndroidSDKHelper::SetupApk(saved);
  }
  // Reached after a refused download too, so the flag does not stay set and the answer is
  // released.
  downloadApkRequest.reset();
  downloadingApk = false;
}

}  // namespace kingdoms
