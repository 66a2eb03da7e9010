// DownloadExtendPackage: downloads, unpacks and records numbered extension packages.
//
// Package n is the archive "assetbundles_n.zip" on the content server's resource root, saved in
// `dir` (the persistent data folder + "/"), unpacked into the persistent data folder without
// replacing files that exist, with the build's extension archive password. Once unpacked, its
// bit is set in GameConfig and the "Extends=" line of the local version file is rewritten, so it
// counts as installed on later starts too. The archive stays in `dir`.
//
// The download runs on the downloader's thread. Its reports are queued and handed to the scripts
// by the component's per-frame step, in the order they happened; reports of a download that was
// stopped in the meantime are dropped (an error of one is still logged and sets `error`).
// Disabling the component stops its download. One package at a time per component.
//
// Script callbacks (UtilityCSCallLua): DownloadExtendPackageProgress(id, current, total, speed),
// DownloadExtendPackageFinish(id), DownloadExtendPackageError(id), UnZipExtendPackageFinish(id).
//
// Thread-safety: a component: main thread only, except the report queue, which the download
// thread fills under its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "download/downloader.h"
#include "platform/core/component.h"

namespace kingdoms {

class DownloadExtendPackage : public Component {
 public:
  // The persistent data folder + "/"; set whenever a component is created. Scripts may change it.
  static inline std::string dir;

  // The component on `go`, added when it has none.
  static DownloadExtendPackage* Get(GameObject* go);

  // "assetbundles_{0}.zip" with the package number.
  static std::string ArchiveName(int packageId);

  void DownloadPackage(int packageId);
  void StopDownload();
  bool IsExtendPackageDownload(int packageId) const;
  void UnzipPackage(int packageId);

  std::int64_t speed() const { return mSpeed; }
  float percent() const { return mPercent; }
  bool downloading() const { return mDownloading; }
  bool finish() const { return mFinish; }
  bool error() const { return mError; }
  int packageId() const { return mPackageId; }

 protected:
  void OnCreated() override;
  void Update() override;
  void OnDisable() override;

 private:
  struct Report {
    Downloader::Unit unit;
    bool failed = false;
    std::int64_t currentSize = 0;
    std::int64_t totalSize = 0;
  };

  void OnProgress(const Report& report);
  void OnError(const Report& report);
  void ForgetUnit();
  Routine UnpackPackage(int packageId);

  Downloader::Unit unit;
  int mPackageId = 1;
  std::int64_t mLastSize = 0;
  double mSpeedTime = 0;
  double mNewTime = 0;
  std::int64_t mSpeed = 0;
  float mPercent = 0;
  bool mDownloading = false;
  bool mFinish = false;
  bool mError = false;
  bool mStartUnZip = false;

  // Filled by the download thread, drained by Update.
  struct ReportQueue {
    std::mutex mutex;
    std::deque<Report> reports;
  };
  std::shared_ptr<ReportQueue> queue_ = std::make_shared<ReportQueue>();
};

}  // namespace kingdoms
