// Widgets: the button's colour-tint states, the toggle and the slider's value rules.
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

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
  button->onClick.Add([&] {
    calls.push_back(1);
    button->onClick.Add([&] { calls.push_back(3); });
  });
  button->onClick.Add([&] { calls.push_back(2); });
  Frame();
  Click(10, 10);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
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
  Click(30, 30);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(mark->enabled());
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
  slider->set_value(50);
  slider->set_value(50);
  slider->set_value(250);
  slider->set_value(std::nanf(""));
  EXPECT_EQ(seen, (std::vector<float>{50, 100}));
  EXPECT_EQ(fill->anchorMax(), Vector2(1, 1));
  slider->set_wholeNumbers(true);
  slider->set_value(33.4f);
  EXPECT_EQ(slider->value(), 33);
  slider->SetValueWithoutNotify(0);
  EXPECT_EQ(seen.size(), 3u);

  Frame();
  Click(150, 10);  // three quarters along
  EXPECT_EQ(slider->value(), 75);
  slider->set_interactable(false);
  Click(20, 10);
  EXPECT_EQ(slider->value(), 75);

  slider->set_maxValue(0);  // an empty range
  EXPECT_EQ(slider->normalizedValue(), 0);
}

}  // namespace
}  // namespace kingdoms
