// What the boot's stages report on: the launch screen and the notice dialog.
//
// The launch screen (UILaunch) shows a centre line that each stage sets, a progress bar and the
// program and resource versions; the notice dialog (UINoticeTip) shows a failure with one button.
// The stages talk to these two views only, so the widgets behind them can change freely.
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <string>

#include "sdk/exit_notice.h"

namespace kingdoms {

class LaunchScreenView {
 public:
  virtual ~LaunchScreenView() = default;
  virtual void SetCenterText(const std::string& text) = 0;
  virtual void SetProgramVersionTxt(const std::string& text) = 0;
  virtual void SetResourceVersionTxt(const std::string& text) = 0;
  virtual void SetProgressActive(bool active) = 0;
  // `value` from 0 to 1.
  virtual void SetProgressBarValue(float value) = 0;
};

// The notice dialog's one-button form is the one the SDK asks its exit question with.
using NoticeTipView = ExitNotice;

}  // namespace kingdoms
