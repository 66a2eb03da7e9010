// Widgets: the button's colour-tint states, the toggle and the slider's value rules.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/color_gradient.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/text_target.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

// A state's tint multiplies the image's own colour instead of replacing it. With green at 0.5, the
// highlighted tint of 0.5 gives 0.25 and the pressed tint of 0.25 gives 0.125.
TEST_F(UiTest, ButtonTintsItsTargetPerStateAndNoneLeavesItAlone) {
  GameObject* go = Box("Ok", root, {0, 0, 50, 50});
  auto* image = go->AddComponent<Image>();
  image->set_color({1, 0.5f, 1, 1});
  auto* button = go->AddComponent<Button>();
  ColorBlock colors;
  colors.highlightedColor = {0.5f, 0.5f, 0.5f, 1};
  colors.pressedColor = {0.25f, 0.25f, 0.25f, 1};
  colors.disabledColor = {1, 1, 1, 0.5f};
  button->set_colors(colors);
  Frame();
  EXPECT_EQ(image->color(), (Color{1, 0.5f, 1, 1})) << "normal";
  Input::PushPointer({PointerPhase::Move, 10, 10, kMousePointer});
  Frame();
  EXPECT_EQ(button->currentState(), SelectionState::Highlighted);
  EXPECT_EQ(image->color(), (Color{0.5f, 0.25f, 0.5f, 1}));
  Input::PushPointer({PointerPhase::Down, 10, 10, kMousePointer});
  Frame();
  EXPECT_EQ(image->color(), (Color{0.25f, 0.125f, 0.25f, 1})) << "pressed";
  Input::PushPointer({PointerPhase::Up, 10, 10, kMousePointer});
  Frame();
  // No Frame follows, so set_interactable and set_transition must each update the colour at once.
  // Disabled changes only the alpha, 1 × 0.5, and None brings back the colour set at the start, so
  // tinting must not lose it.
  button->set_interactable(false);
  EXPECT_EQ(image->color(), (Color{1, 0.5f, 1, 0.5f})) << "disabled";
  button->set_transition(SelectionTransition::None);
  EXPECT_EQ(image->color(), (Color{1, 0.5f, 1, 1}));
}

TEST_F(UiTest, ButtonListenersRunOnASnapshotAndCanAllBeRemoved) {
  GameObject* go = Box("Ok", root, {0, 0, 50, 50});
  go->AddComponent<Image>();
  auto* button = go->AddComponent<Button>();
  std::vector<int> calls;
  // A click must walk a copy of the listener list. The listener added here during the click waits
  // for a later one, so the first click records {1, 2} and not {1, 2, 3}.
  button->onClick.Add([&] {
    calls.push_back(1);
    button->onClick.Add([&] { calls.push_back(3); });
  });
  button->onClick.Add([&] { calls.push_back(2); });
  Frame();
  Click(10, 10);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // The nested listener is in the list by now. If any of the three survived the removal, the
  // second click would append to calls.
  button->RemoveAllListeners();
  Click(10, 10);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(UiTest, ToggleFlipsOnClickAndShowsItsCheckmark) {
  GameObject* go = Box("Music", root, {0, 0, 50, 50});
  go->AddComponent<Image>();
  auto* toggle = go->AddComponent<Toggle>();
  auto* mark = Box("Mark", go, {5, 5, 10, 10})->AddComponent<Image>();
  toggle->set_checkmark(mark);
  std::vector<bool> seen;
  toggle->onValueChanged.Add([&](bool on) { seen.push_back(on); });
  Frame();
  EXPECT_FALSE(mark->enabled());
  // The point (30, 30) is inside the toggle but outside the mark, which covers 5 to 15 on both
  // axes.
  Click(30, 30);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(mark->enabled());
  // Setting the value it already has raises nothing, and SetIsOnWithoutNotify changes it silently,
  // so the click's event is the only one seen.
  toggle->set_isOn(true);
  toggle->SetIsOnWithoutNotify(false);
  EXPECT_EQ(seen, (std::vector<bool>{true}));
}

TEST_F(UiTest, SliderClampsRoundsAndRaisesOnlyOnChange) {
  GameObject* go = Box("Volume", root, {0, 0, 200, 20});
  go->AddComponent<Image>();
  auto* slider = go->AddComponent<Slider>();
  auto* fill = RectOf(Box("Fill", go, {0, 0, 0, 0}));
  slider->set_fillRect(fill);
  slider->set_maxValue(100);
  std::vector<float> seen;
  slider->onValueChanged.Add([&](float v) { seen.push_back(v); });
  // The first 50 raises an event and the repeat does not. 250 is clamped to 100 and raises the
  // second, and NaN is ignored without disturbing the value.
  slider->set_value(50);
  slider->set_value(50);
  slider->set_value(250);
  slider->set_value(std::nanf(""));
  EXPECT_EQ(seen, (std::vector<float>{50, 100}));
  // The slider drives the fill through its anchors: at 100 of 100 the upper anchor reaches the
  // right edge, x = 1.
  EXPECT_EQ(fill->anchorMax(), Vector2(1, 1));
  slider->set_wholeNumbers(true);
  // Whole numbers round 33.4 to 33, which is the third event. The silent reset to 0 must not add a
  // fourth.
  slider->set_value(33.4f);
  EXPECT_EQ(slider->value(), 33);
  slider->SetValueWithoutNotify(0);
  EXPECT_EQ(seen.size(), 3u);

  Frame();
  Click(150, 10);  // three quarters along
  EXPECT_EQ(slider->value(), 75);
  slider->set_interactable(false);
  // On the 200-wide box, x = 20 would set the value to 10, so a value still at 75 shows that the
  // click was ignored.
  Click(20, 10);
  EXPECT_EQ(slider->value(), 75);

  slider->set_maxValue(0);  // an empty range
  // With both ends at 0 the fraction would be 0 / 0; the slider has to answer 0 and not NaN.
  EXPECT_EQ(slider->normalizedValue(), 0);
}

}  // namespace
}  // namespace kingdoms

namespace kingdoms {
namespace {

// The smallest text target a dropdown can write its caption to: it stores the string so that the
// test can read it back.
class CaptionText : public Component, public TextTarget {
 public:
  const std::string& text() const override { return text_; }
  void set_text(std::string text) override { text_ = std::move(text); }

 private:
  std::string text_;
};

TEST_F(UiTest, DropdownAppendsOptionsInOrderClampsItsValueAndShowsTheCaption) {
  GameObject* go = Box("Servers", root, {0, 0, 200, 40});
  go->AddComponent<Image>();
  auto* dropdown = go->AddComponent<Dropdown>();
  auto* caption = go->AddComponent<CaptionText>();
  // The list lies below the dropdown, y from -100 to 0, so a click at (10, 10) reaches the
  // dropdown even while the list is open.
  GameObject* list = Box("List", go, {0, -100, 200, 100});
  dropdown->set_template(list);
  dropdown->set_captionText(caption);
  std::vector<int64_t> seen;
  dropdown->onValueChanged.Add([&](int64_t v) { seen.push_back(v); });
  // The value starts at index 0, so the first option becomes the caption without set_value being
  // called. The second call appends and keeps that caption.
  dropdown->AddOptions({"魏", "蜀"});
  dropdown->AddOptions({"吴"});
  ASSERT_EQ(dropdown->options().size(), 3u);
  EXPECT_EQ(dropdown->options()[2].text, "吴");
  EXPECT_EQ(caption->text(), "魏");
  // Index 7 is clamped to the last option, 2, and the event carries the clamped value. Neither the
  // repeat nor the silent reset to 0 adds another.
  dropdown->set_value(7);
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(caption->text(), "吴");
  dropdown->set_value(2);
  dropdown->SetValueWithoutNotify(0);
  EXPECT_EQ(seen, (std::vector<int64_t>{2}));
  dropdown->ClearOptions();
  EXPECT_EQ(caption->text(), "");

  Frame();
  EXPECT_FALSE(list->activeSelf());
  Click(10, 10);
  EXPECT_TRUE(dropdown->IsExpanded());
  Click(10, 10);
  EXPECT_FALSE(dropdown->IsExpanded());
}

TEST(ColorGradientTest, BlendsColourAndAlphaKeysSeparatelyAndClamps) {
  ColorGradient gradient;
  EXPECT_EQ(gradient.Evaluate(0.3f), Color::White());
  // The keys come unsorted and out of range: red at 1.5 is clamped to 1 and blue at 0 moves ahead
  // of it. Alpha has its own keys, rising from 0 at time 0 to 1 at time 0.5, so at 0.5 the colour
  // is half blended while alpha is already full.
  ASSERT_TRUE(gradient.SetKeys({{{1, 0, 0, 1}, 1.5f}, {{0, 0, 1, 1}, 0}}, {{0, 0}, {1, 0.5f}}));
  EXPECT_EQ(gradient.colorKeys()[0].time, 0) << "sorted";
  EXPECT_EQ(gradient.colorKeys()[1].time, 1) << "clamped";
  const Color mid = gradient.Evaluate(0.5f);
  EXPECT_NEAR(mid.r, 0.5f, 1e-6f);
  EXPECT_NEAR(mid.b, 0.5f, 1e-6f);
  EXPECT_NEAR(mid.a, 1, 1e-6f);
  EXPECT_NEAR(gradient.Evaluate(0.25f).a, 0.5f, 1e-6f);
  // A time before the first key, or NaN, gives the first keys: blue with alpha 0.
  EXPECT_EQ(gradient.Evaluate(-3), (Color{0, 0, 1, 0}));
  EXPECT_EQ(gradient.Evaluate(std::nanf("")), (Color{0, 0, 1, 0}));
  EXPECT_FALSE(gradient.SetKeys(std::vector<ColorGradient::ColorKey>(9, {Color::Black(), 0}), {}));
  EXPECT_EQ(gradient.colorKeys().size(), 2u) << "a refused set changes nothing";
}

}  // namespace
}  // namespace kingdoms
