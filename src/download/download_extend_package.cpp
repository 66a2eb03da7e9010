/*
 * Fetches a numbered archive in the background, unpacks it and records it as installed.
 * DownloadPackage starts a transfer whose callbacks put reports in queue_; Update drains that
 * queue on the main thread and passes them to OnProgress or OnError. The last progress report sets
 * mStartUnZip, and Update then starts the UnpackPackage routine. The shared pointer `unit`
 * identifies the current transfer: once ForgetUnit clears it, late reports no longer match and
 * cannot change the progress.
 */
#include "download/download_extend_package.h"

#include <filesystem>

#include "config/build_settings.h"
#include "config/game_config.h"
#include "config/game_version.h"
#include "config/url_setting.h"
#include "diagnostics/format.h"
#include "diagnostics/utility_game.h"
#include "download/zip_helper.h"
#include "platform/android/android_sdk_helper.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "platform/device/platform_log.h"
#include "platform/package/builtin_resources.h"
#include "scripting/utility_cs_call_lua.h"

namespace kingdoms {

DownloadExtendPackage* DownloadExtendPackage::Get(GameObject* go) {
  if (go == nullptr) return nullptr;
  if (auto* existing = go->GetComponent<DownloadExtendPackage>()) return existing;
  return go->AddComponent<DownloadExtendPackage>();
}

std::string DownloadExtendPackage::ArchiveName(int packageId) {
  return Format("assetbundles_{0}.zip", packageId).value_or("");
}

void DownloadExtendPackage::OnCreated() { dir = AppFolders::PersistentDataPath() + "/"; }

void DownloadExtendPackage::DownloadPackage(int packageId) {
  // An archive already in `dir` also blocks the download, even when it was never unpacked;
  // UnzipPackage is the way to install that one. A partial transfer does not block, since the
  // downloader writes it under a name ending in ".temp".
  if (GameConfig::IsExtendPackageInstall(packageId) || IsExtendPackageDownload(packageId) || mDownloading) return;
  AndroidSDKHelper::AndroidLogcat("DownloadPackage");
  const std::string url = URLSetting::SERVER_RESOURCE_URL + ArchiveName(packageId);
  const std::string savePath = dir + ArchiveName(packageId);
  PlatformLog::Write(LogType::Log, url);
  PlatformLog::Write(LogType::Log, savePath);

  // A new unit for each download gives it a fresh stop flag and an identity that reports of
  // earlier downloads cannot match.
  unit = std::make_shared<Downloader::DownloadUnit>(url, savePath);
  mPackageId = packageId;
  mError = false;
  mDownloading = true;
  mFinish = false;
  mLastSize = 0;
  mSpeedTime = Time::time();
  // The download thread may outlive this component. Holding the queue weakly and not capturing
  // `this` lets late reports vanish once the component is gone.
  std::weak_ptr<ReportQueue> queue = queue_;
  // Progress callbacks carry sizes only, so the unit is captured to mark each report. Holding the
  // pointer also keeps its address from being reused while reports are compared.
  const Downloader::Unit started = unit;
  auto post = [queue](Report report) {
    if (auto q = queue.lock()) {
      std::lock_guard lock(q->mutex);
      q->reports.push_back(std::move(report));
    }
  };
  Downloader::SingleDownload(
      unit, [post, started](std::int64_t current, std::int64_t total) { post({started, false, current, total}); },
      [post](const Downloader::Unit& failed) { post({failed, true, 0, 0}); });
}

void DownloadExtendPackage::ForgetUnit() {
  // The flag tells the download thread to stop; the reset makes its remaining reports stale. The
  // thread has its own reference, so the unit outlives this.
  if (unit) unit->stop = true;
  unit.reset();
}

void DownloadExtendPackage::StopDownload() {
  if (!mDownloading) return;
  mDownloading = false;
  ForgetUnit();
}

bool DownloadExtendPackage::IsExtendPackageDownload(int packageId) const {
  std::error_code ec;
  // The error_code overload does not throw on a file system error; such a path counts as not
  // downloaded.
  return std::filesystem::exists(dir + ArchiveName(packageId), ec);
}

void DownloadExtendPackage::UnzipPackage(int packageId) { StartRoutine(UnpackPackage(packageId)); }

void DownloadExtendPackage::Update() {
  mNewTime = Time::time();
  std::deque<Report> reports;
  {
    std::lock_guard lock(queue_->mutex);
    // Swapping empties the queue in one short step, so the download thread is not held up while
    // script callbacks run, and reports added meanwhile wait for the next frame.
    reports.swap(queue_->reports);
  }
  for (const Report& report : reports) {
    if (report.failed) {
      OnError(report);
    } else if (report.unit == unit) {
      OnProgress(report);
    }
  }
  if (mStartUnZip) {
    mStartUnZip = false;
    StartRoutine(UnpackPackage(mPackageId));
  }
}

void DownloadExtendPackage::OnDisable() { StopDownload(); }

void DownloadExtendPackage::OnProgress(const Report& report) {
  const double elapsed = mNewTime - mSpeedTime;
  // Speed is refreshed only after more than a second. From 1,000,000 to 3,000,000 bytes in 2
  // seconds gives 1,000,000 bytes per second; between refreshes the previous value is passed on.
  if (elapsed > 1) {
    mSpeed = static_cast<std::int64_t>(static_cast<double>(report.currentSize - mLastSize) / elapsed);
    mLastSize = report.currentSize;
    mSpeedTime = mNewTime;
  }
  // A fraction from 0 to 1: 50 of 200 bytes gives 0.25. A zero total gives 0 instead of a division
  // by zero.
  mPercent = report.totalSize > 0 ? static_cast<float>(static_cast<double>(report.currentSize) /
                                                       static_cast<double>(report.totalSize))
                                  : 0.0f;
  UtilityCSCallLua::DownloadExtendPackageProgress(mPackageId, report.currentSize, report.totalSize, mSpeed);
  PlatformLog::Write(LogType::Log, "下载进度 " + Format("{0}", mPercent).value_or(""));
  if (report.currentSize == report.totalSize) {
    PlatformLog::Write(LogType::Log, "------------下载完成-----------");
    mDownloading = false;
    mFinish = true;
    ForgetUnit();
    UtilityCSCallLua::DownloadExtendPackageFinish(mPackageId);
    mStartUnZip = true;
  }
}

void DownloadExtendPackage::OnError(const Report& report) {
  PlatformLog::Write(LogType::Log, "------------下载出错-----------");
  mError = true;
  // A stale error goes no further, so it cannot end a newer download or reach the scripts.
  if (!unit || report.unit != unit) return;
  mDownloading = false;
  ForgetUnit();
  UtilityCSCallLua::DownloadExtendPackageError(mPackageId);
}

Routine DownloadExtendPackage::UnpackPackage(int packageId) {
  const std::string archive = dir + ArchiveName(packageId);
  try {
    // The final false keeps files that already exist in the data folder.
    co_await ZipHelper::DecomparessFile2(archive, AppFolders::PersistentDataPath() + "/",
                                         BuildSettings::Current().extensionArchivePassword, false);
  } catch (const ZipError& e) {
    PlatformLog::Write(LogType::Error, e.what());
    // Leaving here skips the install bit and the version file, so the package still counts as not
    // installed.
    co_return;
  }
  UtilityCSCallLua::UnZipExtendPackageFinish(packageId);
  GameConfig::SetExtendsPackageInstall(packageId);

  std::optional<std::string> text;
  if (std::filesystem::exists(URLSetting::VERSION_URL)) text = UtilityGame::SafeReadAllText(URLSetting::VERSION_URL);
  // Without a readable local version file, the text shipped with the build serves as the base for
  // the rewritten one.
  if (!text) text = BuiltinResources::LoadText("version");
  const std::string rewritten = version_file::ReplaceLinesStartingWith(
      text.value_or(""), version_file::kExtendsKey, std::to_string(GameConfig::extendPackageInstall));
  PlatformLog::Write(LogType::Error, "=============================>>UnzipPackageEnumerator101010");
  UtilityGame::SafeWriteAllText(URLSetting::VERSION_URL, rewritten);
}

}  // namespace kingdoms
