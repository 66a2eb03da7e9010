// Dropdown: a selectable holding a list of options (text and an optional sprite) and the index
// of the chosen one.
//
// Options are appended in the order given (AddOptions); ClearOptions empties the list. The value
// is clamped to the options (0 when there are none); a new value raises onValueChanged once and
// refreshes the caption (caption text and caption image show the chosen option).
// SetValueWithoutNotify raises nothing. A click shows or hides the option list object
// (`template`, kept inactive while hidden).
//
// The items of the open list: showing the list copies the item template (`itemTemplate`, a hidden
// object inside the list) once per option, in option order, under the template's parent (the
// list's content), each copy named "Item <index>" and placed one item height below the one
// before, starting at the template's place. When that parent is not the list object itself it
// is sized to hold them (height = options × item height, along its current anchors). In each
// item, the copy of `itemText` (a text inside the item template) shows the option's text, the
// copy of `itemImage` its sprite, and a toggle on the item object is on for the chosen option.
// A click on an item chooses its option (onValueChanged when that changes the value) and hides
// the list; hiding removes the items (destroyed at the frame's end). Options changed while the
// list shows appear the next time it opens.
//
// Thread-safety: main thread only (a component).
#pragma once

#include <string>
#include <vector>

#include "platform/assets/sprite_atlas.h"
#include "platform/lua/native_event.h"
#include "platform/ui/selectable.h"

namespace kingdoms {

class Image;
class TextTarget;
class TreeCopy;

class Dropdown : public Selectable, public PointerClickHandler {
 public:
  struct Option {
    std::string text;
    Handle<Sprite> image;
  };

  NativeEvent<int64_t> onValueChanged;

  const std::vector<Option>& options() const { return options_; }
  void AddOptions(const std::vector<std::string>& texts);
  void AddOption(Option option);
  void ClearOptions();

  int value() const { return value_; }
  void set_value(int value);
  void SetValueWithoutNotify(int value);

  void set_captionText(TextTarget* caption);
  void set_captionImage(Image* image);
  void set_template(GameObject* list);
  void set_itemTemplate(GameObject* item);
  void set_itemText(TextTarget* text);
  void set_itemImage(Image* image);
  GameObject* listObject() const { return template_.Get(); }
  GameObject* itemTemplate() const { return itemTemplate_.Get(); }
  // The item objects of the open list, in option order (empty while hidden).
  std::vector<GameObject*> items() const;
  bool IsExpanded() const;
  void Show();
  void Hide();

  void OnPointerClick(PointerEventData& data) override;
  // Chooses option `index` and hides the list (a click on an item).
  void ChooseItem(int index);

 protected:
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void Set(int value, bool notify);
  void RefreshCaption();
  void CreateItems();
  void RemoveItems();

  std::vector<Option> options_;
  int value_ = 0;
  Handle<Component> captionText_;
  Handle<Image> captionImage_;
  Handle<GameObject> template_;
  Handle<GameObject> itemTemplate_;
  Handle<Component> itemText_;
  Handle<Image> itemImage_;
  std::vector<Handle<GameObject>> items_;
};

// The component on each item object of an open drop-down: a click chooses its option. It takes
// the press itself, so that a press on an item does not go to the drop-down above it.
class DropdownItem : public Component, public PointerDownHandler, public PointerClickHandler {
 public:
  void Bind(Dropdown* owner, int index);
  Dropdown* owner() const { return owner_.Get(); }
  int index() const { return index_; }
  void OnPointerDown(PointerEventData&) override {}
  void OnPointerClick(PointerEventData& data) override;

 protected:
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  Handle<Dropdown> owner_;
  int index_ = 0;
};

}  // namespace kingdoms
