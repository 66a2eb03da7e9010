// The input field: typing from the input queue, the rules for typed and code-set text, and its
// events.
#include "platform/ui/input_field.h"

#include <gtest/gtest.h>

#include "platform/ui/image.h"
#include "platform/ui/text_target.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

// A minimal text component that keeps the last string the field showed, so tests can compare the
// shown text with the stored one. It must be a Component as well, because the field holds its
// target through a component handle.
class ShownText : public Component, public TextTarget {
 public:
  const std::string& text() const override { return text_; }
  void set_text(std::string text) override { text_ = std::move(text); }

 private:
  std::string text_;
};

// Builds one field with a text component and records its change events; tests drive it through the
// input queue or the setters.
class InputFieldTest : public UiTest {
 protected:
  InputFieldTest() {
    GameObject* go = Box("Name", root, {0, 0, 200, 40});
    go->AddComponent<Image>();
    field = go->AddComponent<InputField>();
    shown = go->AddComponent<ShownText>();
    field->set_textComponent(shown);
    field->onValueChanged.Add([this](const std::string& t) { changes.push_back(t); });
    Frame();
  }
  // Queues the keys and the text, then runs one frame so the field takes them. An empty text
  // queues no typing, which leaves a frame of keys only.
  void Type(const std::string& text, std::vector<KeyCode> keys = {}) {
    for (KeyCode k : keys) Input::PushKeyDown(k);
    if (!text.empty()) Input::PushText(text);
    Frame();
  }
  InputField* field = nullptr;
  ShownText* shown = nullptr;
  // The values raised by onValueChanged, in order, including those raised from inside another
  // handler.
  std::vector<std::string> changes;
};

TEST_F(InputFieldTest, TypingNeedsTheKeyboardAndEditsAtTheCaret) {
  Type("lost");
  EXPECT_EQ(field->text(), "") << "not selected: typing goes nowhere";
  Click(10, 10);
  EXPECT_TRUE(field->isFocused());
  // The caret goes from 3 to 2 with the backspace and to 1 with the left arrow, so the next
  // character lands between the two that remain and leaves the caret at 2.
  Type("刘备a");
  Type("", {KeyCode::Backspace});
  Type("", {KeyCode::LeftArrow});
  Type("关");
  EXPECT_EQ(field->text(), "刘关备");
  EXPECT_EQ(shown->text(), "刘关备");
  EXPECT_EQ(field->caretPosition(), 2);
  // Three entries for four inputs: moving the caret raises no change.
  EXPECT_EQ(changes, (std::vector<std::string>{"刘备a", "刘备", "刘关备"}));

  std::vector<std::string> submitted;
  field->onSubmit.Add([&](const std::string& t) { submitted.push_back(t); });
  // The field has the default single-line type, so return submits and gives up the keyboard.
  Type("", {KeyCode::Return});
  EXPECT_EQ(submitted, (std::vector<std::string>{"刘关备"}));
  EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, RulesApplyToTextSetFromCodeAndChangesRaiseOnce) {
  struct Case {
    InputContentType type;
    InputLineType line;
    int limit;
    std::string in;
    std::string out;
  };
  // The limit case counts code points: four characters of three bytes each are cut to three
  // characters, not three bytes. In the last case the invalid byte 0xFF decodes to U+FFFD, which
  // is stored as EF BF BD.
  const Case cases[] = {
      {InputContentType::Standard, InputLineType::SingleLine, 0, "a\nb", "ab"},
      {InputContentType::Standard, InputLineType::MultiLineNewline, 0, "a\nb", "a\nb"},
      {InputContentType::Standard, InputLineType::SingleLine, 3, "赵云子龙", "赵云子"},
      {InputContentType::IntegerNumber, InputLineType::SingleLine, 0, "-12-3x4", "-1234"},
      {InputContentType::DecimalNumber, InputLineType::SingleLine, 0, "1.5.2", "1.52"},
      {InputContentType::Alphanumeric, InputLineType::SingleLine, 0, "ab c_9关", "abc9"},
      {InputContentType::Standard, InputLineType::SingleLine, 0, std::string("x\xff", 2), "x\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Emptied first, because each rule setter filters the text again and would otherwise work on
    // the previous case's result.
    field->set_text("");
    field->set_contentType(c.type);
    field->set_lineType(c.line);
    field->set_characterLimit(c.limit);
    field->set_text(c.in);
    EXPECT_EQ(field->text(), c.out) << c.in;
  }
  field->set_contentType(InputContentType::Password);
  field->set_characterLimit(0);
  changes.clear();
  field->set_text("abc");
  // The same text again must add no second entry.
  field->set_text("abc");
  EXPECT_EQ(changes, (std::vector<std::string>{"abc"}));
  EXPECT_EQ(shown->text(), "***");
}

TEST_F(InputFieldTest, AValueChangedHandlerMaySetTheTextAgain) {
  field->set_characterLimit(10);
  // Cuts every text to four characters, as a name check beside the field does.
  field->onValueChanged.Add([this](const std::string& t) {
    if (t.size() > 4) field->set_text(t.substr(0, 4));
  });
  // The fixture's handler records "abcdefg" first; the second handler then sets "abcd" from inside
  // the event. That nested change is recorded too, and at four characters it is not cut again, so
  // the recursion ends.
  field->set_text("abcdefg");
  EXPECT_EQ(field->text(), "abcd");
  EXPECT_EQ(changes, (std::vector<std::string>{"abcdefg", "abcd"}));
  changes.clear();
  field->set_text("abcd");
  EXPECT_TRUE(changes.empty());
}

TEST_F(InputFieldTest, TypingAtTheLimitAddsNothingAndADisabledFieldTakesNoText) {
  field->set_characterLimit(2);
  Click(10, 10);
  // Two places are free, so only "ab" of "abc" goes in; the "d" that follows finds no room.
  Type("abc");
  EXPECT_EQ(field->text(), "ab");
  Type("d");
  EXPECT_EQ(field->text(), "ab");
  // The field checks whether it is interactable on each update, so the backspace changes nothing.
  field->set_interactable(false);
  Type("", {KeyCode::Backspace});
  EXPECT_EQ(field->text(), "ab");
}

}  // namespace
}  // namespace kingdoms
