// The immediate-mode GUI pass with synthetic input (top-left origin, clicks, a text field) and
// the event-trigger base component.
#include <gtest/gtest.h>

#include "platform/core/gui.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

// The SDK test display: a button and a text field whose edits are not kept.
class TestDisplay : public Component {
 public:
  int clicks = 0;
  std::string shown = "uid=1";
  // What the field returned in the latest pass; it is never copied back to shown.
  std::string lastEdit;

 protected:
  void OnGUI(Gui& gui) override {
    if (gui.Button({100, 0, 100, 100}, "SDK登录")) ++clicks;
    lastEdit = gui.TextField({0, 100, 300, 200}, shown);
  }
};

TEST_F(UiTest, GuiButtonsClickInGuiPixelsAndTextFieldsEditWhenFocused) {
  auto* display = GameObject::Create("Display")->AddComponent<TestDisplay>();
  Frame();
  // GUI (150, 50) from the top-left is screen (150, 720 - 50).
  Input::PushPointer({PointerPhase::Down, 150, 670, kMousePointer});
  Frame();
  EXPECT_EQ(display->clicks, 0) << "a press alone is no click";
  // GUI (160, 40), still inside the button: press and release may differ as long as both land on
  // it.
  Input::PushPointer({PointerPhase::Up, 160, 680, kMousePointer});
  Frame();
  EXPECT_EQ(display->clicks, 1);
  Input::PushPointer({PointerPhase::Down, 150, 670, kMousePointer});
  // Screen y 10 is GUI y 710, far below the button, so the count stays at 1.
  Input::PushPointer({PointerPhase::Up, 150, 10, kMousePointer});  // released outside
  Frame();
  EXPECT_EQ(display->clicks, 1);
  ASSERT_EQ(player.gui().controls().size(), 2u);
  EXPECT_EQ(player.gui().controls()[0].text, "SDK登录");

  Input::PushText("x");
  Frame();
  EXPECT_EQ(display->lastEdit, "uid=1") << "not focused";
  Input::PushPointer({PointerPhase::Down, 10, 500, kMousePointer});  // GUI y 220: inside the field
  Input::PushPointer({PointerPhase::Up, 10, 500, kMousePointer});
  // The press and release queued just before give the field focus in time for this text in the
  // same frame.
  Input::PushText("2");
  Frame();
  EXPECT_EQ(display->lastEdit, "uid=12");
  Input::PushKeyDown(KeyCode::Backspace);
  Input::PushKeyDown(KeyCode::Backspace);
  Frame();
  // Two backspaces on "uid=1" take off the "1" and the "="; the "2" from the previous pass is
  // already gone.
  EXPECT_EQ(display->lastEdit, "uid") << "edits are not kept: each pass starts from the shown text";
  EXPECT_TRUE(player.gui().controls()[1].focused);
}

TEST_F(UiTest, AGuiClickAlsoReachesTheCanvasBeneath) {
  GameObject::Create("Display")->AddComponent<TestDisplay>();
  // Covers screen y 620 to 720, which is GUI y 0 to 100: the same area as the button, so one click
  // meets both.
  GameObject* under = Box("Under", root, {100, 620, 100, 100});
  under->AddComponent<Image>();
  auto* trigger = under->AddComponent<EventTrigger>();
  int clicks = 0;
  trigger->AddEntry(UiEventKind::PointerClick, [&](PointerEventData*) { ++clicks; });
  Frame();
  Click(150, 670);
  EXPECT_EQ(clicks, 1);
}

// Takes over clicks; its configured click entries then do not run, the other kinds' do.
class ClickRelay : public EventTrigger {
 public:
  // Clicks that reached the override, which does not call the base entry.
  int overridden = 0;
  void OnPointerClick(PointerEventData&) override { ++overridden; }
};

TEST_F(UiTest, EventTriggerRunsConfiguredEntriesForKindsNotOverridden) {
  GameObject* go = Box("Relay", root, {0, 0, 50, 50});
  go->AddComponent<Image>();
  auto* relay = go->AddComponent<ClickRelay>();
  std::vector<std::string> seen;
  relay->AddEntry(UiEventKind::PointerClick, [&](PointerEventData*) { seen.push_back("click"); });
  relay->AddEntry(UiEventKind::PointerDown, [&](PointerEventData* d) {
    seen.push_back("down");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->position, Vector2(10, 10));
  });
  // Sits between the other entries to show that a throw stops neither the second event kind nor
  // the rest of the click.
  relay->AddEntry(UiEventKind::PointerDown, [&](PointerEventData*) { throw std::runtime_error("broken entry"); });
  relay->AddEntry(UiEventKind::Select, [&](PointerEventData* d) { seen.push_back(d == nullptr ? "select" : "?"); });
  relay->AddEntry(UiEventKind::PointerUp, [&](PointerEventData*) { seen.push_back("up"); });
  Frame();
  Click(10, 10);
  // Select is expected ahead of the press entry although it was added later, since order of adding
  // counts only within a kind. "click" is missing because ClickRelay overrides that kind.
  EXPECT_EQ(seen, (std::vector<std::string>{"select", "down", "up"}));
  EXPECT_EQ(relay->overridden, 1);
  // Accepts either log type, as the test only asks that the failure is reported.
  EXPECT_GE(log.Count(LogType::Exception) + log.Count(LogType::Error), 1u);
}

}  // namespace
}  // namespace kingdoms
