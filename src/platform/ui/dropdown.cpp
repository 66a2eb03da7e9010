#include "platform/ui/dropdown.h"

#include <algorithm>

#include "platform/ui/image.h"
#include "platform/ui/text_target.h"

namespace kingdoms {

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) options_.push_back({text, nullptr});
  RefreshCaption();
}

void Dropdown::AddOption(Option option) {
  options_.push_back(std::move(option));
  RefreshCaption();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshCaption();
}

void Dropdown::set_value(int value) { Set(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

void Dropdown::Set(int value, bool notify) {
  const int last = std::max(0, static_cast<int>(options_.size()) - 1);
  const int next = std::clamp(value, 0, last);
  const bool changed = next != value_;
  value_ = next;
  RefreshCaption();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void Dropdown::set_captionText(TextTarget* caption) {
  captionText_ = dynamic_cast<Component*>(caption);
  RefreshCaption();
}

void Dropdown::set_captionImage(Image* image) {
  captionImage_ = image;
  RefreshCaption();
}

void Dropdown::RefreshCaption() {
  const Option* chosen = options_.empty() ? nullptr : &options_[static_cast<std::size_t>(value_)];
  if (auto* caption = dynamic_cast<TextTarget*>(captionText_.Get())) caption->set_text(chosen ? chosen->text : "");
  if (Image* image = captionImage_.Get()) image->set_sprite(chosen ? chosen->image.Get() : nullptr);
}

void Dropdown::set_template(GameObject* list) {
  template_ = list;
  if (list != nullptr) list->SetActive(false);
}

bool Dropdown::IsExpanded() const {
  const GameObject* list = template_.Get();
  return list != nullptr && list->activeSelf();
}

void Dropdown::Show() {
  if (GameObject* list = template_.Get()) list->SetActive(true);
}

void Dropdown::Hide() {
  if (GameObject* list = template_.Get()) list->SetActive(false);
}

void Dropdown::OnPointerClick(PointerEventData& data) {
  if (data.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  IsExpanded() ? Hide() : Show();
}

}  // namespace kingdoms
