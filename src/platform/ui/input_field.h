// InputField: an editable one-line or multi-line text, typed from the host's input queue.
//
// A press on the field selects it (the event system's selection) and gives it the keyboard; while
// selected it takes the frame's typed text and editing keys once per frame (update-selected):
// characters are inserted at the caret (replacing the selection), backspace deletes the selection
// or the character before the caret, left and right move the caret, return submits a single-line
// or multi-line-submit field (onSubmit, then it gives up the keyboard) and adds a line break to
// a multi-line-newline field. Losing the selection ends the edit (onEndEdit).
//
// Rules, for typing and for text set from code (set_text) alike: a single-line field drops line
// breaks; the content type keeps only the characters it allows (integer: digits and a leading
// '-'; decimal: also one '.'; alphanumeric: ASCII letters and digits); the character limit (code
// points, 0 = none) cuts the end. onValueChanged is raised once per change of the text, only when
// the text changes, and a handler may set the text again (which raises it again only when that
// changes it). Positions (caret, selection) count code points.
//
// The text shows in the text component (a TextTarget), masked with '*' for passwords; the
// placeholder graphic is enabled while the text is empty.
//
// Thread-safety: main thread only (a component).
#pragma once

#include <string>

#include "platform/lua/native_event.h"
#include "platform/ui/selectable.h"

namespace kingdoms {

class TextTarget;

enum class InputContentType { Standard = 0, IntegerNumber = 1, DecimalNumber = 2, Alphanumeric = 3, Password = 4 };
enum class InputLineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };

class InputField : public Selectable, public UpdateSelectedHandler {
 public:
  NativeEvent<std::string> onValueChanged;
  NativeEvent<std::string> onSubmit;
  NativeEvent<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  int characterLimit() const { return characterLimit_; }
  void set_characterLimit(int limit);
  InputContentType contentType() const { return contentType_; }
  void set_contentType(InputContentType type);
  InputLineType lineType() const { return lineType_; }
  void set_lineType(InputLineType type);

  bool isFocused() const { return focused_; }
  int caretPosition() const { return caret_; }
  void set_caretPosition(int position);
  int selectionAnchor() const { return anchor_; }
  // Selects the code points from `anchor` to `caret` (either order).
  void Select(int anchor, int caret);

  void set_textComponent(TextTarget* target);
  void set_placeholder(Graphic* placeholder);

  void OnSelect(BaseEventData&) override;
  void OnDeselect(BaseEventData&) override;
  void OnUpdateSelected(BaseEventData&) override;

 protected:
  void OnEnable() override;
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  std::u32string Validated(std::u32string text) const;
  void Replace(std::u32string text, int caret);
  void Insert(const std::u32string& typed);
  void DeleteBackward();
  void Submit();
  void Show();

  std::string text_;
  int characterLimit_ = 0;
  InputContentType contentType_ = InputContentType::Standard;
  InputLineType lineType_ = InputLineType::SingleLine;
  bool focused_ = false;
  int caret_ = 0;
  int anchor_ = 0;
  Handle<Component> textComponent_;
  Handle<Graphic> placeholder_;
};

}  // namespace kingdoms
