// HostLaunch: the client host booting a game from its application package.
//
// Opens the package (its built-in resources, its bundles by "jar:file://" address), takes the
// build settings from it (the start-up address and login server can be overridden), creates the
// first scene (UIRoot with the launch layer canvas "UIRoot/LuanchLayer", and the launch
// component, which runs the boot), and at the end gives the outcome of the run as one line:
//
//   boot: stage 9 of 9, local 1.0.0.3, remote 1.0.0.3, packs applied 2, game started, 4.2 s, 251 frames
//
// With answerDialogs, the notice dialog's first button is pressed the frame after a dialog shows
// (an unattended run: a failure dialog quits, as its button does).
//
// Thread-safety: main thread only.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "platform/base/status.h"

namespace kingdoms {

class GameLaunch;

struct LaunchOptions {
  std::string package;      // the application package; empty: the host runs without a game
  std::string startupUrl;   // overrides the build's start-up address (and the version file's)
  std::string loginServer;  // overrides the build's login server (and the version file's)
  bool answerDialogs = false;
};

void AddLaunchOptions(CLI::App& app, LaunchOptions& options);

class HostLaunch {
 public:
  // Opens the package and places the first scene. REQUIRES: a player exists and the persistent
  // data folder is set.
  static Result<HostLaunch> Start(const LaunchOptions& options);

  // True once the boot held at a failed stage.
  bool failed() const;
  // The one-line outcome of the run.
  std::string Outcome(std::int64_t frames, double seconds) const;
  // Where the time from process start to the game's start went, as one line; empty when the game
  // did not start.
  std::string BootSplit() const;

 private:
  explicit HostLaunch(GameLaunch* launch) : launch_(launch) {}
  GameLaunch* launch_;
};

}  // namespace kingdoms
