/*
 * Drives one dialog object with three button slots as a one-, two- or three-button tip.
 * SetDialogObject must come first, as it binds the widgets. Each Show call then resets the dialog,
 * sets the texts, activates the holders it needs and binds the callbacks. A click records its
 * index in the static LastClickIndex, which WaitForResponse polls, and closes the tip through
 * ResetView.
 */
#include "launch/ui_notice_tip.h"

#include "diagnostics/logger.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace kingdoms {
namespace {

// `root` must not be null; a path that isn't found gives nullptr, which callers turn into an empty
// handle.
GameObject* ChildObject(GameObject* root, const std::string& path) {
  Transform* child = root->transform()->Find(path);
  return child != nullptr ? child->gameObject() : nullptr;
}

template <class T>
Handle<T> ChildComponent(GameObject* root, const std::string& path) {
  GameObject* child = ChildObject(root, path);
  return Handle<T>(child != nullptr ? child->GetComponent<T>() : nullptr);
}

void SetText(const Handle<Text>& text, const std::string& value) {
  if (Text* t = text.Get()) t->set_text(value);
}

void SetActive(const Handle<GameObject>& object, bool active) {
  if (GameObject* o = object.Get()) o->SetActive(active);
}

}  // namespace

void UINoticeTip::SetDialogObject(GameObject* dialog) {
  // Setting the same dialog again must not bind twice, or its close button would collect a second
  // listener.
  if (dialog == go.Get()) return;
  go = Handle<GameObject>(dialog);
  if (dialog == nullptr) return;
  titleText = ChildComponent<Text>(dialog, "BgRoot/BgParent/WinTitle");
  noticeText = ChildComponent<Text>(dialog, "ContentRoot/NoticeInfo");
  buttonOneText = ChildComponent<Text>(dialog, "ContentRoot/ButtonOne/Button/text");
  buttonTwoText = ChildComponent<Text>(dialog, "ContentRoot/ButtonTwo/Button/text");
  buttonThreeText = ChildComponent<Text>(dialog, "ContentRoot/ButtonThree/Button/text");
  buttonOne = ChildComponent<Button>(dialog, "ContentRoot/ButtonOne/Button");
  buttonTwo = ChildComponent<Button>(dialog, "ContentRoot/ButtonTwo/Button");
  buttonThree = ChildComponent<Button>(dialog, "ContentRoot/ButtonThree/Button");
  buttonOneGo = Handle<GameObject>(ChildObject(dialog, "ContentRoot/ButtonOne"));
  buttonTwoGo = Handle<GameObject>(ChildObject(dialog, "ContentRoot/ButtonTwo"));
  buttonThreeGo = Handle<GameObject>(ChildObject(dialog, "ContentRoot/ButtonThree"));
  CloseBtn = ChildComponent<Button>(dialog, "border3/_btnClose");
  if (Button* close = CloseBtn.Get()) close->onClick.Add([this] { ResetView(false); });
  // Runs after the binding so that the new dialog's own button holders are hidden and it takes
  // over the current shown or hidden state.
  ResetView(isShowing_);
}

bool UINoticeTip::Ready() const {
  if (go.Get() != nullptr) return true;
  Logger::LogError("{0}", "UINoticeTip: set DialogObject before showing a tip");
  return false;
}

// Common start and end of a tip. The state fields are updated even without a dialog; the widgets
// are touched only when there is one.
void UINoticeTip::ResetView(bool isShow) {
  isShowing_ = isShow;
  shownButtons_.clear();
  // Cleared only on showing, so the answer to a closed tip can still be read until the next one
  // opens.
  if (isShow) LastClickIndex = -1;
  GameObject* dialog = go.Get();
  if (dialog == nullptr) return;
  dialog->SetActive(isShow);
  for (const Handle<GameObject>* holder : {&buttonOneGo, &buttonTwoGo, &buttonThreeGo}) SetActive(*holder, false);
  for (const Handle<Button>* button : {&buttonOne, &buttonTwo, &buttonThree}) {
    // The buttons are reused by every tip; listeners left from an earlier one would run its
    // callback too. The close button isn't in this list and keeps its listener.
    if (Button* b = button->Get()) b->RemoveAllListeners();
  }
}

// `index` is the answer's position in the tip, not the button's slot in the dialog. A missing
// button gets no entry, so PressButton later reports false for it.
void UINoticeTip::BindCallback(int index, Button* button, Callback callback) {
  if (button == nullptr) return;
  // Grows the list just far enough: index 1 on an empty list gives two entries, with entry 0 left
  // as an empty handle.
  if (shownButtons_.size() <= static_cast<std::size_t>(index)) shownButtons_.resize(static_cast<std::size_t>(index) + 1);
  shownButtons_[static_cast<std::size_t>(index)] = Handle<Button>(button);
  button->onClick.Add([this, index, callback = std::move(callback)] {
    // An empty callback is allowed: the click still records the index and closes the tip.
    if (callback) callback();
    LastClickIndex = index;
    ResetView(false);
  });
}

void UINoticeTip::Show(const std::string& title, const std::string& content) {
  // Has to come before holders are activated and callbacks bound, because it hides all holders and
  // removes the listeners.
  ResetView(true);
  SetText(titleText, title);
  SetText(noticeText, content);
}

void UINoticeTip::ShowOneButtonTip(const std::string& title, const std::string& content, const std::string& btnText,
                                   Callback callback) {
  if (!Ready()) return;
  Show(title, content);
  // A single button uses the second slot, yet its answer is index 0.
  SetActive(buttonTwoGo, true);
  SetText(buttonTwoText, btnText);
  BindCallback(0, buttonTwo.Get(), std::move(callback));
}

void UINoticeTip::ShowTwoButtonTip(const std::string& title, const std::string& content, const std::string& btnText1,
                                   const std::string& btnText2, Callback callback1, Callback callback2) {
  if (!Ready()) return;
  Show(title, content);
  // Two buttons use the first and third slots with answers 0 and 1, so answer 1 belongs to
  // buttonThree here but to buttonTwo in a three-button tip.
  SetActive(buttonOneGo, true);
  SetActive(buttonThreeGo, true);
  SetText(buttonOneText, btnText1);
  SetText(buttonThreeText, btnText2);
  BindCallback(0, buttonOne.Get(), std::move(callback1));
  BindCallback(1, buttonThree.Get(), std::move(callback2));
}

void UINoticeTip::ShowThreeButtonTip(const std::string& title, const std::string& content,
                                     const std::string& btnText1, const std::string& btnText2,
                                     const std::string& btnText3, Callback callback1, Callback callback2,
                                     Callback callback3) {
  if (!Ready()) return;
  Show(title, content);
  for (const Handle<GameObject>* holder : {&buttonOneGo, &buttonTwoGo, &buttonThreeGo}) SetActive(*holder, true);
  SetText(buttonOneText, btnText1);
  SetText(buttonTwoText, btnText2);
  SetText(buttonThreeText, btnText3);
  BindCallback(0, buttonOne.Get(), std::move(callback1));
  BindCallback(1, buttonTwo.Get(), std::move(callback2));
  BindCallback(2, buttonThree.Get(), std::move(callback3));
}

// Reads the widget itself, so it returns what the dialog holds now, or an empty string when the
// widget is missing.
std::string UINoticeTip::title() const {
  const Text* text = titleText.Get();
  return text != nullptr ? text->text() : std::string();
}

std::string UINoticeTip::content() const {
  const Text* text = noticeText.Get();
  return text != nullptr ? text->text() : std::string();
}

// Fires the widget's own click event, so it follows the same path as a real click. Returns false
// when no tip is showing, the index is out of range or the button is gone.
bool UINoticeTip::PressButton(int index) {
  if (!isShowing_ || index < 0 || static_cast<std::size_t>(index) >= shownButtons_.size()) return false;
  // Taken out of the list before the event fires, since the click empties shownButtons_.
  Button* button = shownButtons_[static_cast<std::size_t>(index)].Get();
  if (button == nullptr) return false;
  button->onClick.Invoke();
  return true;
}

void UINoticeTip::HideTip() {
  // Hides the object only: isShowing_, the listeners and LastClickIndex stay as they are, unlike
  // with ResetView(false).
  if (GameObject* dialog = go.Get()) dialog->SetActive(false);
}

// Start it after showing the tip. Before that, LastClickIndex may still hold the previous answer
// and the wait would end at once.
Routine UINoticeTip::WaitForResponse() {
  const auto answered = [] { return LastClickIndex != -1; };
  co_await WaitUntil{answered};
}

void UINoticeTip::OnDispose() {
  // The dialog is destroyed along with the singleton, so its owner must not use it afterwards.
  if (GameObject* dialog = go.Get()) DestroyImmediate(dialog);
  MonoSingleton<UINoticeTip>::OnDispose();
}

}  // namespace kingdoms
