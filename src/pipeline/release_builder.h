// The release side of the pipeline: a folder laid out as the content server serves it.
//
//   RELEASE/config.cfg                      the start-up configuration: the three resource roots
//                                           (stable, beta, dev) and the log switch
//   RELEASE/res/version.cfg                 "Program=P" and "Resources=R": the latest versions
//   RELEASE/res/updates.cfg                 one "from-to" line per update pack, in chain order
//   RELEASE/res/<from>-<to>/update.zip      the bundles, map, manifest, signature and resident list
//                                           that changed from one release to the next
//   RELEASE/res/assetbundles.zip            the whole content at the latest release
//   RELEASE/builds/<version>/AssetBundles/  each release's build, kept for the next pack's diff
//
// Archives hold paths relative to the client's persistent data folder ("AssetBundles/..."), each
// folder as a directory entry before the files inside it, unencrypted, as the client's update
// unpacks them. Adding a release diffs its build against the latest release already there; the
// first release has no pack. Text files are replaced atomically; a release that fails leaves the
// folder as it was apart from a new pack directory.
//
// Thread-safety: plain functions.
#pragma once

#include <string>

#include "platform/base/status.h"

namespace kingdoms {

struct ReleaseInputs {
  std::string buildFolder;      // a build: BUILD/AssetBundles/ with the signed manifest
  std::string releaseFolder;    // created when missing
  std::string programVersion;   // four dotted numbers
  std::string resourceVersion;  // four dotted numbers, newer than every release in the folder
  std::string stableResourceUrl;  // the resource roots written to config.cfg (end with "/")
  std::string betaResourceUrl;
  std::string devResourceUrl;
  bool logEnabled = true;
};

// What adding the release did, for the command's report.
struct ReleaseOutcome {
  std::string previousVersion;  // empty for the first release
  int changedFiles = 0;         // files in the new pack
};

Result<ReleaseOutcome> AddRelease(const ReleaseInputs& inputs);

}  // namespace kingdoms
