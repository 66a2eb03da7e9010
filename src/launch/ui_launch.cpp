/*
 * Binds the launch screen's widgets once on creation and passes the boot stages' texts and
 * progress on to them. Each widget is held by a handle that is looked up at every use, so a
 * missing widget costs a logged warning and its setter then does nothing. The background is
 * fetched by a routine that runs beside the stages and shows the picture only after it has been
 * decoded.
 */
#include "launch/ui_launch.h"

#include "config/url_setting.h"
#include "platform/assets/texture_2d.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/device/platform_log.h"
#include "platform/ui/button.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/web/web_request.h"

namespace kingdoms {
namespace {

constexpr const char* kContent = "CommonLayout/_LayoutContent/ContentRoot/";

// The component T on the object at `path` below `root`, or an empty handle.
template <class T>
Handle<T> Bind(Transform* root, const std::string& path) {
  Transform* child = root != nullptr ? root->Find(path) : nullptr;
  T* component = child != nullptr ? child->gameObject()->GetComponent<T>() : nullptr;
  if (component == nullptr) PlatformLog::Write(LogType::Warning, "UILaunch: no widget at " + path);
  return Handle<T>(component);
}

}  // namespace

// Defined here because the header only forward-declares WebRequest, and destroying the unique_ptr
// to it needs the complete type.
UILaunch::UILaunch() = default;
UILaunch::~UILaunch() = default;

void UILaunch::OnCreated() {
  Transform* root = transform();
  tx_centerDesc = Bind<Text>(root, std::string(kContent) + "LoadingDesc");
  sl_progressBar = Bind<Slider>(root, std::string(kContent) + "SliderBar");
  tx_programVersion = Bind<Text>(root, std::string(kContent) + "tx_programVersion");
  tx_resourceVersion = Bind<Text>(root, std::string(kContent) + "tx_resourceVersion");
  img_bg = Bind<RawImage>(root, "BgRoot/BG");
  NotLoad = Bind<Button>(root, "BgRoot/NotLoad");
  // Must follow the binding of sl_progressBar; before it, the call would find an empty handle and
  // leave the bar visible.
  SetProgressActive(false);
  // The background shows once its picture has arrived; until then the template's backdrop does.
  if (RawImage* bg = img_bg.Get()) bg->gameObject()->SetActive(false);
  if (Button* button = NotLoad.Get()) {
    button->onClick.Add([this] {
      // ClickAction is read at the time of the click, so it may be set or changed after creation;
      // an empty one is skipped.
      if (ClickAction) ClickAction();
    });
  }
  StartRoutine(LoadBackground());
}

void UILaunch::OnDestroy() {
  // The cast chooses the raw pointer form; a bare nullptr would also convert to the unique_ptr
  // that LoadBackground passes.
  if (RawImage* bg = img_bg.Get()) bg->SetTexture(static_cast<Texture2D*>(nullptr));
}

Routine UILaunch::LoadBackground() {
  background_ = std::make_unique<WebRequest>(HttpMethod::Get, URLSetting::START_UP_URL() + "/loadingBg01.jpg");
  background_->Send();
  WebRequest* pending = background_.get();
  const auto answered = [pending] { return pending->IsDone(); };
  co_await WaitUntil{answered};
  // Looked up after the wait, since the widget may have gone while the request was pending.
  RawImage* bg = img_bg.Get();
  std::string error = background_->Error();
  std::unique_ptr<Texture2D> picture;
  if (error.empty()) {
    Result<std::unique_ptr<Texture2D>> decoded = Texture2D::Decode("loadingBg01.jpg", background_->Bytes());
    if (decoded.ok()) {
      picture = std::move(decoded).value();
    } else {
      // A response that isn't a readable picture takes the same path as a failed request.
      error = decoded.error();
    }
  }
  // The request is released only now, after its error was copied and its bytes were decoded.
  background_.reset();
  if (!picture) {
    PlatformLog::Write(LogType::Log, "加载CDN加载图片失败，使用本地图片: " + error);
    if (bg != nullptr) bg->SetTexture(static_cast<Texture2D*>(nullptr));
    co_return;
  }
  if (bg != nullptr) {
    bg->SetTexture(std::move(picture));
    bg->gameObject()->SetActive(true);
  }
}

void UILaunch::SetCenterText(const std::string& text) {
  if (Text* t = tx_centerDesc.Get()) t->set_text(text);
}
void UILaunch::SetProgramVersionTxt(const std::string& text) {
  if (Text* t = tx_programVersion.Get()) t->set_text(text);
}
void UILaunch::SetResourceVersionTxt(const std::string& text) {
  if (Text* t = tx_resourceVersion.Get()) t->set_text(text);
}
void UILaunch::SetProgressActive(bool active) {
  if (Slider* s = sl_progressBar.Get()) s->gameObject()->SetActive(active);
}
void UILaunch::SetProgressBarValue(float value) {
  // 0.25 becomes 25; the value is not clamped here.
  if (Slider* s = sl_progressBar.Get()) s->set_value(value * 100);
}

}  // namespace kingdoms
