/*
 * Edits of the text, typed or set from code, end in Replace, which filters the whole text through
 * Validated, clamps the caret, stores the result as UTF-8 and raises onValueChanged if the stored
 * string changed. Insert and DeleteBackward work on a decoded UTF-32 copy, so the caret and the
 * anchor index code points while text_ stays UTF-8. OnSelect opens the edit, OnUpdateSelected
 * feeds it the frame's keys and text, and Submit or OnDeselect closes it. Show passes the stored
 * text on to the text component and the placeholder.
 */
#include "platform/ui/input_field.h"

#include <algorithm>

#include "platform/device/input.h"
#include "platform/text/utf8.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text_target.h"

namespace kingdoms {
namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

// Filters first and cuts to the limit last, so dropped characters use up none of the limit. As an
// integer "-12-3x4" gives "-1234": a '-' passes only while nothing has been kept yet.
std::u32string InputField::Validated(std::u32string text) const {
  std::u32string out;
  bool seenPoint = false;
  for (char32_t c : text) {
    if ((c == U'\n' || c == U'\r') && lineType_ == InputLineType::SingleLine) continue;
    switch (contentType_) {
      case InputContentType::IntegerNumber:
      case InputContentType::DecimalNumber: {
        const bool point = contentType_ == InputContentType::DecimalNumber && c == U'.' && !seenPoint;
        if (!IsDigit(c) && !(c == U'-' && out.empty()) && !point) continue;
        seenPoint = seenPoint || point;
        break;
      }
      case InputContentType::Alphanumeric:
        if (!IsDigit(c) && !IsAsciiLetter(c)) continue;
        break;
      case InputContentType::Standard:
      case InputContentType::Password:
        break;
    }
    out.push_back(c);
  }
  if (characterLimit_ > 0 && out.size() > static_cast<std::size_t>(characterLimit_)) {
    out.resize(static_cast<std::size_t>(characterLimit_));
  }
  return out;
}

void InputField::set_text(std::string text) {
  const std::u32string decoded = DecodeUtf8(text);
  Replace(decoded, static_cast<int>(decoded.size()));
}

// Both positions are clamped to the filtered length, which may be shorter than the text passed in.
void InputField::Replace(std::u32string text, int caret) {
  const std::u32string valid = Validated(std::move(text));
  const int length = static_cast<int>(valid.size());
  caret_ = anchor_ = std::clamp(caret, 0, length);
  std::string encoded = EncodeUtf8(valid);
  if (encoded == text_) {
    // Still refreshed, because a switch to or from Password changes the shown text but not the
    // stored one.
    Show();
    return;
  }
  // Stored and shown before the event, so a handler reads the new text and may call back into this
  // method.
  text_ = std::move(encoded);
  Show();
  // A handler may set the text again: the copy keeps this call's value for the event.
  const std::string raised = text_;
  onValueChanged.Invoke(raised);
}

void InputField::set_characterLimit(int limit) {
  characterLimit_ = std::max(0, limit);
  // Passes the current text through the new rule, which also puts the caret at the end and drops
  // the selection.
  set_text(text_);
}

void InputField::set_contentType(InputContentType type) {
  contentType_ = type;
  set_text(text_);
}

void InputField::set_lineType(InputLineType type) {
  lineType_ = type;
  set_text(text_);
}

void InputField::set_caretPosition(int position) { Select(position, position); }

void InputField::Select(int anchor, int caret) {
  // The length is taken in code points, and both ends are clamped to it so that the editing
  // methods can index the decoded text with them.
  const int length = static_cast<int>(DecodeUtf8(text_).size());
  anchor_ = std::clamp(anchor, 0, length);
  caret_ = std::clamp(caret, 0, length);
}

void InputField::set_textComponent(TextTarget* target) {
  textComponent_ = dynamic_cast<Component*>(target);
  Show();
}

void InputField::set_placeholder(Graphic* placeholder) {
  placeholder_ = placeholder;
  Show();
}

void InputField::Show() {
  if (auto* target = dynamic_cast<TextTarget*>(textComponent_.Get())) {
    if (contentType_ == InputContentType::Password) {
      // One '*' per code point, not per byte.
      target->set_text(std::string(DecodeUtf8(text_).size(), '*'));
    } else {
      target->set_text(text_);
    }
  }
  if (Graphic* placeholder = placeholder_.Get()) placeholder->SetEnabled(text_.empty());
}

void InputField::Insert(const std::u32string& typed) {
  std::u32string text = DecodeUtf8(text_);
  // The caret may lie before or after the anchor; without a selection lo equals hi and nothing is
  // replaced.
  const auto lo = static_cast<std::size_t>(std::min(anchor_, caret_));
  const auto hi = static_cast<std::size_t>(std::max(anchor_, caret_));
  std::u32string inserted = Validated(typed);
  // Typing at the limit adds nothing (the end is not cut in favour of the new characters).
  if (characterLimit_ > 0) {
    // Selected characters give their room back: with limit 5 and four characters, two of them
    // selected, 5 - 2 = 3 may be added. The min keeps the unsigned subtraction from wrapping.
    const std::size_t room = static_cast<std::size_t>(characterLimit_) - std::min<std::size_t>(characterLimit_, text.size() - (hi - lo));
    if (inserted.size() > room) inserted.resize(room);
  }
  text.replace(lo, hi - lo, inserted);
  Replace(std::move(text), static_cast<int>(lo + inserted.size()));
}

void InputField::DeleteBackward() {
  std::u32string text = DecodeUtf8(text_);
  int lo = std::min(anchor_, caret_);
  const int hi = std::max(anchor_, caret_);
  // Without a selection the range grows by one to the left; at the start of the text there is
  // nothing to delete.
  if (lo == hi) {
    if (lo == 0) return;
    --lo;
  }
  text.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
  Replace(std::move(text), lo);
}

void InputField::Submit() {
  // Copied, since an onSubmit handler may change text_ and onEndEdit must get the same value.
  const std::string submitted = text_;
  onSubmit.Invoke(submitted);
  focused_ = false;
  onEndEdit.Invoke(submitted);
}

void InputField::OnSelect(BaseEventData&) {
  if (!IsInteractable()) return;
  focused_ = true;
  caret_ = anchor_ = static_cast<int>(DecodeUtf8(text_).size());
}

void InputField::OnDeselect(BaseEventData&) {
  // After Submit the edit has already ended, so losing the selection raises nothing more.
  if (!focused_) return;
  focused_ = false;
  const std::string ended = text_;
  onEndEdit.Invoke(ended);
}

void InputField::OnUpdateSelected(BaseEventData&) {
  if (!focused_ || !IsInteractable()) return;
  // The queue keeps keys and typed text apart: the frame's keys apply first, then its text.
  for (KeyCode key : Input::KeysDown()) {
    switch (key) {
      case KeyCode::Backspace: DeleteBackward(); break;
      // Select clamps the step at either end of the text; moving also collapses a selection.
      case KeyCode::LeftArrow: set_caretPosition(caret_ - 1); break;
      case KeyCode::RightArrow: set_caretPosition(caret_ + 1); break;
      case KeyCode::Return:
        if (lineType_ == InputLineType::MultiLineNewline) {
          Insert(U"\n");
        } else {
          Submit();
          // The edit is over, so the frame's remaining keys and its typed text are not applied.
          return;
        }
        break;
      default: break;
    }
  }
  const std::string& typed = Input::TypedText();
  if (!typed.empty()) Insert(DecodeUtf8(typed));
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  Show();
}

}  // namespace kingdoms
