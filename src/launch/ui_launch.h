// UILaunch: the launch screen, a component added to the instance of the template "UI/UILaunch".
//
// When created it binds its widgets by child path, hides the progress bar, lets the "BgRoot/NotLoad"
// button run ClickAction, and fetches the background "/loadingBg01.jpg" from the start-up address.
// A background that cannot be fetched is logged ("加载CDN加载图片失败，使用本地图片: " + the error) and
// the background is left without a picture. Progress values 0 to 1 reach the slider times 100.
//
// Thread-safety: main thread only (a component).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "launch/launch_views.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/ui/button.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace kingdoms {

class WebRequest;

class UILaunch : public Component, public LaunchScreenView {
 public:
  UILaunch();
  ~UILaunch() override;

  void SetCenterText(const std::string& text) override;
  void SetProgramVersionTxt(const std::string& text) override;
  void SetResourceVersionTxt(const std::string& text) override;
  void SetProgressActive(bool active) override;
  void SetProgressBarValue(float value) override;

  std::function<void()> ClickAction;

  Text* centerText() const { return tx_centerDesc.Get(); }
  Slider* progressBar() const { return sl_progressBar.Get(); }

 protected:
  void OnCreated() override;
  void OnDestroy() override;

 private:
  Routine LoadBackground();

  Handle<Text> tx_centerDesc;
  Handle<Slider> sl_progressBar;
  Handle<Text> tx_programVersion;
  Handle<Text> tx_resourceVersion;
  Handle<RawImage> img_bg;
  Handle<Button> NotLoad;
  std::unique_ptr<WebRequest> background_;
};

}  // namespace kingdoms
