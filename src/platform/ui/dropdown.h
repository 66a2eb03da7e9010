// Dropdown: a selectable holding a list of options (text and an optional sprite) and the index
// of the chosen one.
//
// Options are appended in the order given (AddOptions); ClearOptions empties the list. The value
// is clamped to the options (0 when there are none); a new value raises onValueChanged once and
// refreshes the caption (caption text and caption image show the chosen option).
// SetValueWithoutNotify raises nothing. A click shows or hides the option list object
// (`template`, kept inactive while hidden).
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
  bool IsExpanded() const;
  void Show();
  void Hide();

  void OnPointerClick(PointerEventData& data) override;

 private:
  void Set(int value, bool notify);
  void RefreshCaption();

  std::vector<Option> options_;
  int value_ = 0;
  Handle<Component> captionText_;
  Handle<Image> captionImage_;
  Handle<GameObject> template_;
};

}  // namespace kingdoms
