// LaunchContent: the boot's content stages — the local version, the start-up configuration, the
// remote version and the resource update — and the state they share with the launch component.
//
// Each stage reports on the launch screen and, when it fails, shows the notice dialog whose only
// button "确定" quits the application, and marks the boot as held (`failed()`): the stages after
// it must not run their network steps against an empty address or a missing remote version, so
// the boot waits at the dialog instead.
//
// The resource update applies update packs in chain order (or the complete archive for a build
// that packs no bundles): each archive is fetched into memory, written to "/update.zip" in the
// persistent data folder, unpacked over the folder with overwriting and deleted, and the local
// version file is then rewritten (atomically) with the version reached. A pack that fails to
// download or unpack ends the update with the dialog, so no later pack is applied over the gap;
// an update list with two lines of the same target is refused.
//
// Thread-safety: main thread only (its routines run on the frame loop).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launch/launch_views.h"
#include "platform/base/status.h"
#include "platform/core/routine.h"

namespace kingdoms {

class WebRequest;

class LaunchContent {
 public:
  LaunchContent(LaunchScreenView* screen, NoticeTipView* notice);
  ~LaunchContent();
  LaunchContent(const LaunchContent&) = delete;
  LaunchContent& operator=(const LaunchContent&) = delete;

  // Boot step 1: the packaged version file, then the local one when an update left it.
  void InitLocalVersion();
  void CheckABCopied();
  // Boot steps 1 and 2: "config.cfg" at the start-up address, "version.cfg" at the resource root.
  Routine InitCdnUrlVersion();
  Routine InitRemoteVersion();
  // Boot step 3.
  Routine StartUpdate();
  Routine DownloadCompleteZipFile();
  Routine DownloadUpdateZipFile();
  Routine DownloadResourcePacks();
  // Downloads the application package of the remote program version into the shared storage
  // and asks the system installer to install it (no boot stage starts it).
  Routine AndoirdDownloadApk();

  // The device's shared storage root, ending with "/"; empty means a folder "SharedStorage" in
  // the persistent data folder (a desktop has no shared storage of its own).
  static inline std::string sharedStorageRoot;
  static std::string SharedStorageRoot();

  // The views the stages report on (either may be nullptr: nothing is shown).
  void SetViews(LaunchScreenView* screen, NoticeTipView* notice) {
    uiLaunch = screen;
    notice_ = notice;
  }

  // The update packs (or complete archives) applied in this run.
  int appliedPacks() const { return appliedPacks_; }

  // Where the stages' time went: waiting for the content server's answers, and writing and
  // unpacking archives.
  struct Times {
    std::chrono::steady_clock::duration transfers{};
    std::chrono::steady_clock::duration unpacking{};
  };
  const Times& times() const { return times_; }

  // True once a stage has failed; its dialog is up and the boot holds.
  bool failed() const { return failed_; }
  // The launch screen is gone (it is destroyed one second after the game starts).
  void ForgetLaunchScreen() { uiLaunch = nullptr; }

  // The update packs a list selects, as target version and address, in order (the list's lines
  // trimmed; lines without "-" ignored). An error for two lines with the same target or a version
  // that is not four numbers where one is compared.
  static Result<std::vector<std::pair<std::string, std::string>>> SelectPacks(const std::string& updateList,
                                                                              const std::string& localVersion,
                                                                              const std::string& remoteVersion,
                                                                              const std::string& resourceRoot);

  LaunchScreenView* uiLaunch;
  std::string resText;
  bool checkCopied = false;
  bool downloadingResPack = false;
  std::vector<std::pair<std::string, std::string>> downloadResVersion;
  std::unique_ptr<WebRequest> zipRequest;
  std::unique_ptr<WebRequest> downloadApkRequest;
  bool downloadingApk = false;

 private:
  void Fail(const std::string& title, const std::string& text);
  // Waits in the calling routine until `request` is answered; the wait counts as transfer time.
  Routine Answer(const WebRequest& request);
  // True when `request` failed: its error is logged and the stage fails with `title` and `text`.
  bool Refused(const WebRequest& request, const std::string& title, const std::string& text);
  void SetCenterText(const std::string& text);

  NoticeTipView* notice_;
  bool failed_ = false;
  int appliedPacks_ = 0;
  Times times_;
};

}  // namespace kingdoms
