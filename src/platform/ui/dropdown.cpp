/*
 * Keeps a list of options with one chosen index, shows the choice in a caption, and opens a list
 * of item copies to pick from. Show clones the item template once per option and then activates
 * the list; a click on a clone goes through DropdownItem to ChooseItem, which sets the value and
 * closes the list. The list object's own active flag is the open state, so nothing else has to be
 * kept in step with it.
 */
#include "platform/ui/dropdown.h"

#include <algorithm>

#include "platform/core/rect_transform.h"
#include "platform/core/tree_copy.h"
#include "platform/device/platform_log.h"
#include "platform/ui/image.h"
#include "platform/ui/text_target.h"
#include "platform/ui/toggle.h"

namespace kingdoms {

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) options_.push_back({text, nullptr});
  RefreshCaption();
}

void Dropdown::AddOption(Option option) {
  options_.push_back(std::move(option));
  RefreshCaption();
}

// The index returns to 0 without invoking onValueChanged.
void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshCaption();
}

void Dropdown::set_value(int value) { Set(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

// Clamps to the options: with three of them, 7 becomes 2, and with none the result is 0. The value
// is stored and the caption refreshed before listeners run, so they see the new state; an
// unchanged index does not notify.
void Dropdown::Set(int value, bool notify) {
  const int last = std::max(0, static_cast<int>(options_.size()) - 1);
  const int next = std::clamp(value, 0, last);
  const bool changed = next != value_;
  value_ = next;
  RefreshCaption();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void Dropdown::set_captionText(TextTarget* caption) {
  // Kept as a component handle, so RefreshCaption has to cast back to TextTarget. A target that is
  // not a Component ends up as null.
  captionText_ = dynamic_cast<Component*>(caption);
  RefreshCaption();
}

void Dropdown::set_captionImage(Image* image) {
  captionImage_ = image;
  RefreshCaption();
}

// Indexes options_ without a check, so value_ must be in range whenever options exist. Set clamps
// it and ClearOptions resets it; other code that shortens the list must do the same.
void Dropdown::RefreshCaption() {
  const Option* chosen = options_.empty() ? nullptr : &options_[static_cast<std::size_t>(value_)];
  if (auto* caption = dynamic_cast<TextTarget*>(captionText_.Get())) caption->set_text(chosen ? chosen->text : "");
  if (Image* image = captionImage_.Get()) image->set_sprite(chosen ? chosen->image.Get() : nullptr);
}

void Dropdown::set_template(GameObject* list) {
  template_ = list;
  // Hidden at once because an active list counts as expanded, and Show would then return without
  // creating items.
  if (list != nullptr) list->SetActive(false);
}

void Dropdown::set_itemTemplate(GameObject* item) {
  itemTemplate_ = item;
  if (item != nullptr) item->SetActive(false);
}

void Dropdown::set_itemText(TextTarget* text) { itemText_ = dynamic_cast<Component*>(text); }
void Dropdown::set_itemImage(Image* image) { itemImage_ = image; }

std::vector<GameObject*> Dropdown::items() const {
  std::vector<GameObject*> live;
  for (const Handle<GameObject>& item : items_) {
    if (GameObject* object = item.Get()) live.push_back(object);
  }
  return live;
}

bool Dropdown::IsExpanded() const {
  const GameObject* list = template_.Get();
  return list != nullptr && list->activeSelf();
}

void Dropdown::Show() {
  GameObject* list = template_.Get();
  // Returning when already open keeps a second call from adding another set of items.
  if (list == nullptr || list->activeSelf()) return;
  CreateItems();
  list->SetActive(true);
}

void Dropdown::Hide() {
  RemoveItems();
  if (GameObject* list = template_.Get()) list->SetActive(false);
}

// The value goes first, so listeners run while the list is still open. Picking the current option
// again notifies nobody but still closes the list.
void Dropdown::ChooseItem(int index) {
  set_value(index);
  Hide();
}

// Makes one copy of the item template per option, beside the template under the same parent. The
// callback fills in each copy, which is activated only once the copy has succeeded.
void Dropdown::CreateItems() {
  GameObject* item = itemTemplate_.Get();
  if (item == nullptr) return;
  Transform* content = item->transform()->parent();
  auto* itemRect = dynamic_cast<RectTransform*>(item->transform());
  const float height = itemRect != nullptr ? itemRect->rect().height : 0;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const int index = static_cast<int>(i);
    const Option& option = options_[i];
    Result<GameObject*> copied = CopyTree(*item, content, [&](TreeCopy& tree) {
      GameObject* copy = tree.Map(item);
      copy->set_name("Item " + std::to_string(index));
      if (itemRect != nullptr) {
        auto* rect = static_cast<RectTransform*>(copy->transform());
        // Items stack downwards from the template's place: at a height of 30, index 2 sits 60
        // lower.
        rect->set_anchoredPosition(itemRect->anchoredPosition() - Vector2(0, height * static_cast<float>(index)));
      }
      // Parts named outside the item template map to themselves and are left alone.
      if (Component* text = tree.Map(itemText_.Get()); text != nullptr && text != itemText_.Get()) {
        if (auto* target = dynamic_cast<TextTarget*>(text)) target->set_text(option.text);
      }
      if (Image* image = tree.Map(itemImage_.Get()); image != nullptr && image != itemImage_.Get()) {
        image->set_sprite(option.image.Get());
      }
      // Marks the current choice without notifying, since opening the list is not a selection.
      if (auto* toggle = copy->GetComponent<Toggle>()) toggle->SetIsOnWithoutNotify(index == value_);
      copy->AddComponent<DropdownItem>()->Bind(this, index);
    });
    // Items made before the failure stay in items_, so RemoveItems still clears them; the content
    // keeps its previous size.
    if (!copied.ok()) {
      PlatformLog::Write(LogType::Error, "Dropdown '" + gameObject()->name() + "': " + copied.error());
      return;
    }
    (*copied)->SetActive(true);
    items_.emplace_back(*copied);
  }
  auto* contentRect = content != nullptr ? dynamic_cast<RectTransform*>(content) : nullptr;
  // Sizes the content to hold the items, so three of height 30 need 90. When the item sits
  // directly under the list object, that object keeps its own size.
  if (contentRect != nullptr && content->gameObject() != template_.Get()) {
    contentRect->SetSizeWithCurrentAnchors(1, height * static_cast<float>(options_.size()));
  }
}

void Dropdown::RemoveItems() {
  for (const Handle<GameObject>& item : items_) {
    // Hidden now, so a list shown again in the same frame does not show them.
    if (GameObject* object = item.Get()) {
      object->SetActive(false);
      Destroy(object);
    }
  }
  items_.clear();
}

void Dropdown::OnPointerClick(PointerEventData& data) {
  if (data.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  IsExpanded() ? Hide() : Show();
}

void DropdownItem::Bind(Dropdown* owner, int index) {
  owner_ = owner;
  index_ = index;
}

// The owner is held by handle and checked, as it may be gone by the time of the click. ChooseItem
// also destroys this item's object through Hide, so it is the last call here.
void DropdownItem::OnPointerClick(PointerEventData& data) {
  if (data.button != PointerButton::Left || !isActiveAndEnabled()) return;
  Dropdown* owner = owner_.Get();
  if (owner == nullptr || !owner->IsInteractable()) return;
  owner->ChooseItem(index_);
}

}  // namespace kingdoms
