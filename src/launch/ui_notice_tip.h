// UINoticeTip: the one notice dialog of the client, with one, two or three buttons. The visible
// dialog is an instance of the template "UI/UINoticeTip" handed to it as DialogObject; the
// service binds its texts and buttons by child path.
//
// Layouts and the index each button reports in LastClickIndex:
//   one button     ButtonTwo                      0
//   two buttons    ButtonOne, ButtonThree         0, 1
//   three buttons  ButtonOne, ButtonTwo, ButtonThree   0, 1, 2
// A button runs its callback, records its index, then hides the dialog (so a callback that shows
// another dialog sees it hidden again when the click ends). The close button hides it without a
// callback and leaves LastClickIndex at -1. LastClickIndex is -1 from the moment a dialog shows
// until one of its buttons is pressed, and 0 before the first dialog.
//
// Thread-safety: main thread only (a service component).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "diagnostics/mono_singleton.h"
#include "launch/launch_views.h"
#include "platform/core/game_object.h"
#include "platform/core/object.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace kingdoms {

class UINoticeTip : public MonoSingleton<UINoticeTip>, public NoticeTipView {
 public:
  using Callback = std::function<void()>;

  GameObject* DialogObject() const { return go.Get(); }
  void SetDialogObject(GameObject* dialog);

  void ShowOneButtonTip(const std::string& title, const std::string& content, const std::string& btnText,
                        Callback callback) override;
  void ShowTwoButtonTip(const std::string& title, const std::string& content, const std::string& btnText1,
                        const std::string& btnText2, Callback callback1, Callback callback2);
  void ShowThreeButtonTip(const std::string& title, const std::string& content, const std::string& btnText1,
                          const std::string& btnText2, const std::string& btnText3, Callback callback1,
                          Callback callback2, Callback callback3);
  void HideTip();
  // Presses the button of the dialog's layout that reports `index` (an unattended run answering
  // its dialogs); false when no dialog is up or the layout has no such button.
  bool PressButton(int index);
  // Finishes once a button has been pressed.
  Routine WaitForResponse();

  float progress() const { return 0; }
  bool isDone() const { return go.Get() != nullptr && LastClickIndex != -1; }
  bool KeepWaiting() const { return !isDone(); }
  bool IsShowing() const { return isShowing_; }
  // The title and text of the dialog shown last.
  std::string title() const;
  std::string content() const;
  void OnDispose() override;

  static inline int LastClickIndex = 0;

 private:
  void ResetView(bool isShow);
  void BindCallback(int index, Button* button, Callback callback);
  bool Ready() const;
  void Show(const std::string& title, const std::string& content);

  Handle<GameObject> go;
  Handle<Text> titleText;
  Handle<Text> noticeText;
  Handle<Text> buttonOneText, buttonTwoText, buttonThreeText;
  Handle<Button> buttonOne, buttonTwo, buttonThree;
  Handle<GameObject> buttonOneGo, buttonTwoGo, buttonThreeGo;
  Handle<Button> CloseBtn;
  std::vector<Handle<Button>> shownButtons_;  // by the index they report
  bool isShowing_ = false;
};

}  // namespace kingdoms
