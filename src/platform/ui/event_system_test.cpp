// The pointer event system with synthetic input: raycasts, filters, delivery up the hierarchy,
// clicks, drags that cancel clicks, selection, pointer-over-UI and failing handlers.
#include "platform/ui/event_system.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ui/button.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/event_delivery.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

// Records every event kind it receives as "<name>:<kind>".
class EventProbe : public Component,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerClickHandler,
                   public SelectHandler,
                   public DeselectHandler,
                   public UpdateSelectedHandler {
 public:
  // The journal is borrowed and must outlive the probe. Probes that share one journal show the
  // order of events across objects.
  explicit EventProbe(std::vector<std::string>* journal) : journal_(journal) {}
  void OnPointerEnter(PointerEventData&) override { Note("enter"); }
  void OnPointerExit(PointerEventData&) override { Note("exit"); }
  void OnPointerDown(PointerEventData&) override { Note("down"); }
  void OnPointerUp(PointerEventData&) override { Note("up"); }
  // The count is part of the entry, so a single click reads "A:click1" and the second of a double
  // click "A:click2".
  void OnPointerClick(PointerEventData& d) override { Note("click" + std::to_string(d.clickCount)); }
  void OnSelect(BaseEventData&) override { Note("select"); }
  void OnDeselect(BaseEventData&) override { Note("deselect"); }
  void OnUpdateSelected(BaseEventData&) override { Note("updateSelected"); }

 private:
  void Note(const std::string& kind) { journal_->push_back(gameObject()->name() + ":" + kind); }
  std::vector<std::string>* journal_;
};

// Has no down handler, so clicks reach it only because a press falls back to the first click
// handler.
class ClickOnly : public Component, public PointerClickHandler {
 public:
  explicit ClickOnly(int* clicks, bool fail = false) : clicks_(clicks), fail_(fail) {}
  void OnPointerClick(PointerEventData&) override {
    // Counted before the throw, so a failing call is counted too.
    ++*clicks_;
    if (fail_) throw std::runtime_error("handler failed");
  }

 private:
  int* clicks_;
  bool fail_;
};

// Refuses hits on the left half of its object's screen rectangle.
class LeftHalfRefused : public Component, public RaycastFilter {
 public:
  // The limit is a fixed screen x, so it marks the left half only for an object 100 wide that
  // starts at x 0.
  bool IsRaycastLocationValid(Vector2 p, const Camera*) const override { return p.x >= 50; }
};

class EventSystemTest : public UiTest {
 protected:
  std::vector<std::string> journal;
};

TEST_F(EventSystemTest, AClickReachesTheTopmostTargetAndBubblesToTheFirstHandler) {
  GameObject* below = Box("Below", root, {0, 0, 100, 100});
  below->AddComponent<Image>();
  int belowClicks = 0;
  below->AddComponent<ClickOnly>(&belowClicks);
  GameObject* panel = Box("Panel", root, {0, 0, 100, 100});
  int panelClicks = 0;
  // The panel has a handler but no graphic, so it can get the click only through its child.
  panel->AddComponent<ClickOnly>(&panelClicks);
  GameObject* icon = Box("Icon", panel, {10, 10, 20, 20});
  icon->AddComponent<Image>();  // a raycast target without handlers of its own
  Frame();

  Click(15, 15);
  EXPECT_EQ(panelClicks, 1) << "the icon's click bubbles to its parent's handler";
  EXPECT_EQ(belowClicks, 0) << "the topmost hit takes the click";
  const auto hits = ui.events().RaycastAll({15, 15});
  // The panel is missing from the hits because a raycast reports graphics, not handlers.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject.Get(), icon);
  EXPECT_EQ(hits[1].gameObject.Get(), below);

  // With the icon out of the raycast nothing in the panel can be hit, so the panel loses the click
  // as well.
  icon->GetComponent<Image>()->set_raycastTarget(false);
  Click(15, 15);
  EXPECT_EQ(belowClicks, 1) << "without the raycast target the click lands below";
}

// Both boxes cover the same area. At x 20 the filter refuses the upper one and the click falls
// through; at x 80 the upper one takes it.
TEST_F(EventSystemTest, ARefusingFilterLetsTheClickThroughToWhatLiesBelow) {
  GameObject* below = Box("Below", root, {0, 0, 100, 100});
  below->AddComponent<Image>();
  int belowClicks = 0, topClicks = 0;
  below->AddComponent<ClickOnly>(&belowClicks);
  GameObject* top = Box("Top", root, {0, 0, 100, 100});
  top->AddComponent<Image>();
  top->AddComponent<ClickOnly>(&topClicks);
  auto* filter = top->AddComponent<LeftHalfRefused>();
  Frame();
  Click(20, 50);
  Click(80, 50);
  EXPECT_EQ(belowClicks, 1);
  EXPECT_EQ(topClicks, 1);
  filter->SetEnabled(false);  // a disabled filter accepts every point
  // The same point that fell through before now reaches the upper box, which raises its count from
  // 1 to 2.
  Click(20, 50);
  EXPECT_EQ(topClicks, 2);
}

// Takes away the hit in three ways, one at a time, with the group restored before the cell is
// deactivated so that each check has a single cause.
TEST_F(EventSystemTest, GroupsMasksAndInactiveObjectsTakeNoHits) {
  GameObject* viewport = Box("Viewport", root, {0, 0, 50, 50});
  viewport->AddComponent<RectMask>();
  GameObject* cell = Box("Cell", viewport, {0, 0, 200, 200});
  cell->AddComponent<Image>();
  Frame();
  EXPECT_EQ(ui.events().RaycastAll({40, 40}).size(), 1u);
  // The point lies inside the 200 wide cell but outside the 50 wide viewport, so the clip alone
  // refuses it.
  EXPECT_TRUE(ui.events().RaycastAll({100, 100}).empty()) << "clipped away by the mask";
  auto* group = viewport->AddComponent<CanvasGroup>();
  // Set on the viewport yet effective for the cell below it. No frame is needed in between,
  // because the raycast asks the groups when it is called.
  group->set_blocksRaycasts(false);
  EXPECT_TRUE(ui.events().RaycastAll({40, 40}).empty());
  group->set_blocksRaycasts(true);
  cell->SetActive(false);
  Frame();
  EXPECT_TRUE(ui.events().RaycastAll({40, 40}).empty());
}

// Compares the whole journal, so a missing, extra or misplaced event fails the test.
TEST_F(EventSystemTest, PressReleaseEnterExitAndSelectionInOrder) {
  GameObject* a = Box("A", root, {0, 0, 50, 50});
  a->AddComponent<Image>();
  a->AddComponent<EventProbe>(&journal);
  GameObject* b = Box("B", root, {100, 0, 50, 50});
  b->AddComponent<Image>();
  b->AddComponent<EventProbe>(&journal);
  Frame();

  Input::PushPointer({PointerPhase::Move, 10, 10, kMousePointer});
  Input::PushPointer({PointerPhase::Down, 10, 10, kMousePointer});
  Input::PushPointer({PointerPhase::Up, 10, 10, kMousePointer});
  Input::PushPointer({PointerPhase::Move, 110, 10, kMousePointer});
  // The four events are handled in one frame. Update-selected comes last and goes to A, because it
  // follows the input and hovering over B does not select it.
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"A:enter", "A:select", "A:down", "A:up", "A:click1", "A:exit", "B:enter",
                                               "A:updateSelected"}))
      << ::testing::PrintToString(journal);

  // A release over another object clicks nothing; a press on nothing deselects.
  journal.clear();
  Input::PushPointer({PointerPhase::Down, 110, 10, kMousePointer});
  // The pointer crosses to A while B is pressed. B has no drag handler above it, so the press
  // stays and B gets the up event although the pointer is over A.
  Input::PushPointer({PointerPhase::Move, 10, 10, kMousePointer});
  Input::PushPointer({PointerPhase::Up, 10, 10, kMousePointer});
  // Nothing lies at this point, so A is left first and then B is deselected. With no selection at
  // the end of the input, no update-selected follows.
  Input::PushPointer({PointerPhase::Down, 500, 500, kMousePointer});
  Input::PushPointer({PointerPhase::Up, 500, 500, kMousePointer});
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"A:deselect", "B:select", "B:down", "B:exit", "A:enter", "B:up",
                                               "A:exit", "B:deselect"}))
      << ::testing::PrintToString(journal);
  EXPECT_EQ(ui.events().selected(), nullptr);
}

// The second press has to come within 0.3 seconds of the first on the same object. The test looks
// for one entry, since the journal also holds the other events of both clicks.
TEST_F(EventSystemTest, TwoQuickClicksCountTwo) {
  GameObject* a = Box("A", root, {0, 0, 50, 50});
  a->AddComponent<Image>();
  a->AddComponent<EventProbe>(&journal);
  Frame();
  Click(10, 10);
  Click(10, 10);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "A:click2"), journal.end()) << ::testing::PrintToString(journal);
}

TEST_F(EventSystemTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
  GameObject* a = Box("A", root, {0, 0, 50, 50});
  a->AddComponent<Image>();
  int clicks = 0;
  // The failing handler is added first and so runs first; if its error stopped delivery, the count
  // would be 1 instead of 2.
  a->AddComponent<ClickOnly>(&clicks, true);
  a->AddComponent<ClickOnly>(&clicks);
  Frame();
  Click(10, 10);
  EXPECT_EQ(clicks, 2);
  // Accepts either log type, so the test depends on the failure being logged and not on its
  // category.
  EXPECT_GE(log.Count(LogType::Exception) + log.Count(LogType::Error), 1u);
}

TEST_F(EventSystemTest, ADisabledButtonDoesNotClick) {
  GameObject* go = Box("Ok", root, {0, 0, 50, 50});
  go->AddComponent<Image>();
  auto* button = go->AddComponent<Button>();
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  Frame();
  Click(10, 10);
  EXPECT_EQ(clicks, 1);
  button->set_interactable(false);
  Click(10, 10);
  EXPECT_EQ(clicks, 1);
  // Switched back on so that the group is the only thing left that can stop the next click.
  button->set_interactable(true);
  go->AddComponent<CanvasGroup>()->set_interactable(false);
  Click(10, 10);
  EXPECT_EQ(clicks, 1) << "a group above can disable it too";
}

// A view 100 high over content 400 high. At y -300 the content's top edge meets the view's top; at
// y 0 the bottom edges meet. The cell covers y 50 to 100 on the screen while the top shows.
class ScrollFixture : public EventSystemTest {
 protected:
  ScrollFixture() {
    GameObject* view = Box("Scroll", root, {0, 0, 100, 100});
    view->AddComponent<Image>();
    view->AddComponent<RectMask>();
    scroll = view->AddComponent<ScrollView>();
    scroll->horizontal = false;
    GameObject* contentObject = Box("Content", view, {0, -300, 100, 400});  // the top 100 units show
    content = RectOf(contentObject);
    scroll->set_content(content);
    GameObject* cell = Box("Cell", contentObject, {0, 350, 100, 50});
    cell->AddComponent<Image>();
    button = cell->AddComponent<Button>();
    button->onClick.Add([this] { ++clicks; });
    Frame();
  }
  // Drags with finger 0 and gives each step its own frame, so time passes between moves and the
  // view can gain a velocity. DragBy(60, 6) moves 10 pixels per frame, which reaches the default
  // threshold on the first step.
  void DragBy(float dy, int steps) {
    Input::PushPointer({PointerPhase::Down, 50, 50, 0});
    Frame();
    for (int i = 1; i <= steps; ++i) {
      Input::PushPointer({PointerPhase::Move, 50, 50 + dy * static_cast<float>(i) / static_cast<float>(steps), 0});
      Frame();
    }
    Input::PushPointer({PointerPhase::Up, 50, 50 + dy, 0});
    Frame();
  }
  ScrollView* scroll = nullptr;
  RectTransform* content = nullptr;
  Button* button = nullptr;
  int clicks = 0;
};

TEST_F(ScrollFixture, ADragMovesTheContentCancelsTheCellsClickAndItsInertiaStops) {
  std::vector<Vector2> positions;
  scroll->onValueChanged.Add([&](Vector2 p) { positions.push_back(p); });
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4f) << "the top shows";
  DragBy(60, 6);
  // The cell's button is the pressed object and the scroll view above it the drag target; as they
  // differ, beginning the drag cancels the click.
  EXPECT_EQ(clicks, 0) << "a drag over a clickable cell clicks nothing";
  const float afterDrag = content->anchoredPosition().y;
  // The pointer travels 60, but the check asks for just over 50, which leaves room for the 10
  // pixels of the threshold.
  EXPECT_GT(afterDrag, -300 + 50);
  EXPECT_GT(scroll->velocity().y, 1) << "released while moving";
  ASSERT_FALSE(positions.empty());

  // Inertia carries the content on, slower every frame, and stops.
  float previous = afterDrag;
  // Starts huge so that the first step passes the comparison.
  float previousStep = 1e9f;
  int frames = 0;
  // The limit of 600 frames ends the loop even if the velocity never reaches zero; the check after
  // it then fails.
  while (scroll->velocity().y != 0 && frames < 600) {
    Frame();
    const float step = content->anchoredPosition().y - previous;
    EXPECT_GE(step, 0);
    EXPECT_LE(step, previousStep + 1e-3f);
    previousStep = step;
    previous = content->anchoredPosition().y;
    ++frames;
  }
  EXPECT_LT(frames, 600) << "the motion ends";
  EXPECT_GT(content->anchoredPosition().y, afterDrag);
  const size_t raised = positions.size();
  Frame();
  EXPECT_EQ(positions.size(), raised) << "no change, no event";

  // A tap without movement still clicks the cell.
  content->set_anchoredPosition({0, -300});
  // With the content back at the top, the cell covers y 50 to 100 again and the tap at y 80 lands
  // on it. Where the drag left it, the cell was above the visible part.
  Frame();
  Click(50, 80);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollFixture, ElasticContentSpringsBackAndCodeMovesRaiseValueChanged) {
  std::vector<Vector2> positions;
  scroll->onValueChanged.Add([&](Vector2 p) { positions.push_back(p); });
  // The finger ends at y -30, outside the view, and the content still follows because the drag
  // target was fixed at the press.
  DragBy(-80, 4);  // pulls the top edge down, past the bounds
  EXPECT_LT(content->anchoredPosition().y, -300) << "stretched beyond the edge";
  // Moving one to one with the finger would end at -300 - 80 = -380, so staying above that shows
  // the resistance.
  EXPECT_GT(content->anchoredPosition().y, -380) << "with resistance";
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_NEAR(content->anchoredPosition().y, -300, 0.5f);

  positions.clear();
  scroll->set_verticalNormalizedPosition(0);
  EXPECT_NEAR(content->anchoredPosition().y, 0, 1e-3f);
  // Checked before any frame runs, so the setter itself must raise the event.
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_NEAR(positions[0].y, 0, 1e-4f);
  content->set_anchoredPosition({0, -100});  // a move by code (a tween would do the same)
  // A move made directly on the content is noticed during the frame. The position is then 100 of
  // 300 units from the bottom, which is 1/3, and lies within the bounds, so nothing springs back.
  Frame();
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_NEAR(positions[1].y, 1.0f / 3, 1e-4f);
}

TEST_F(ScrollFixture, PointerOverUIAnswersForTheFingerAndTheMouse) {
  // No pointer has sent an event yet, so there is no record and the answer is no.
  EXPECT_FALSE(ui.events().IsPointerOverUI());
  Input::PushPointer({PointerPhase::Move, 50, 50, kMousePointer});
  Frame();
  EXPECT_TRUE(ui.events().IsPointerOverUI());
  // The mouse is parked off the interface, so the two pointers give different answers and it shows
  // which one was asked.
  Input::PushPointer({PointerPhase::Move, 500, 500, kMousePointer});
  Input::PushPointer({PointerPhase::Down, 50, 50, 0});
  Frame();
  EXPECT_TRUE(ui.events().IsPointerOverUI()) << "the finger is asked while it is down";
  EXPECT_FALSE(ui.events().IsPointerOverUI(kMousePointer));
  EXPECT_EQ(ui.events().touchCount(), 1);
  Input::PushPointer({PointerPhase::Up, 50, 50, 0});
  Frame();
  // The first frame handles the lift and still counts the finger as just lifted; the second clears
  // that, and the question passes to the mouse at (500, 500).
  Frame();
  EXPECT_EQ(ui.events().touchCount(), 0);
  EXPECT_FALSE(ui.events().IsPointerOverUI()) << "lifted: the mouse is asked again";
}

}  // namespace
}  // namespace kingdoms

namespace kingdoms {
namespace {

// Destroys its object when clicked; the probe beside it records what still arrives.
class SelfDestroyOnDown : public Component, public PointerDownHandler {
 public:
  // The object is marked here and goes away at the end of the frame, so the rest of the dispatch
  // still meets it.
  void OnPointerDown(PointerEventData&) override { Destroy(gameObject()); }
};

TEST_F(EventSystemTest, AnObjectDestroyedDuringDispatchGetsNoFurtherEventsButIsStillDrawn) {
  GameObject* a = Box("A", root, {0, 0, 50, 50});
  a->AddComponent<Image>();
  // Must be added before the probe: handlers run in component order, so a probe placed first would
  // still record the down event.
  a->AddComponent<SelfDestroyOnDown>();
  a->AddComponent<EventProbe>(&journal);
  Frame();
  Input::PushPointer({PointerPhase::Down, 10, 10, kMousePointer});
  Input::PushPointer({PointerPhase::Up, 10, 10, kMousePointer});
  Frame();
  EXPECT_EQ(renderer.batches.size(), 1u) << "destroyed at the end of the frame, drawn in it";
  // Enter and select are sent before the down event that destroys the object. Up, click and
  // update-selected come later in the same frame and find no handlers on it.
  EXPECT_EQ(journal, (std::vector<std::string>{"A:enter", "A:select"})) << "not even the rest of the down";
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "A:click1"), 0);
  Frame();
  EXPECT_TRUE(renderer.batches.empty());
}

}  // namespace
}  // namespace kingdoms
