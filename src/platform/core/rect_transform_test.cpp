/*
 * Checks the layout arithmetic of RectTransform against numbers worked out by hand. The tests
 * place `item` under a root that starts at 800 by 600, so expected values follow from that size:
 * anchors pick points in the parent as fractions, the size delta is added to the span between
 * them, and the pivot decides which point of the rect is its local origin. The last test counts
 * the change notices that reach a component deeper in the tree.
 */
#include "platform/core/rect_transform.h"

#include <gtest/gtest.h>

#include "platform/core/core_test_support.h"

namespace kingdoms {
namespace {

using testing::PlayerTest;

class RectTransformTest : public PlayerTest {
 protected:
  // The member initialisers run before this body although they are declared below it, so both
  // transforms exist here.
  RectTransformTest() {
    root->set_sizeDelta({800, 600});  // a canvas root: its size is its size delta
    item->SetParent(root, false);
  }
  RectTransform* root = static_cast<RectTransform*>(GameObject::CreateUI("Canvas")->transform());
  RectTransform* item = static_cast<RectTransform*>(GameObject::CreateUI("Item")->transform());
};

TEST_F(RectTransformTest, RectFollowsAnchorsPivotAndSizeDelta) {
  struct Case {
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    Rect rect;
    Vector3 localPosition;
  };
  // In the stretched case the anchors span 800 by 600, the size delta leaves 780 by 580, and the
  // centred pivot puts the lower-left corner at (-390, -290). In the top-left case the anchor lies
  // at (-400, 300) from the root's centre, and adding (10, -10) gives (-390, 290).
  const Case cases[] = {
      // centred fixed box
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {-50, -25, 100, 50}, {0, 0, 0}},
      // full stretch with a 10-pixel inset on every side
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}, {-390, -290, 780, 580}, {0, 0, 0}},
      // top-left corner, pivot top-left, moved right and down
      {{0, 1}, {0, 1}, {0, 1}, {200, 100}, {10, -10}, {0, -100, 200, 100}, {-390, 290, 0}},
      // horizontal stretch along the bottom
      {{0, 0}, {1, 0}, {0.5f, 0}, {0, 80}, {0, 5}, {-400, 0, 800, 80}, {0, -295, 0}},
  };
  for (const Case& c : cases) {
    item->set_anchorMin(c.anchorMin);
    item->set_anchorMax(c.anchorMax);
    item->set_pivot(c.pivot);
    item->set_sizeDelta(c.sizeDelta);
    item->set_anchoredPosition(c.anchored);
    EXPECT_EQ(item->rect(), c.rect);
    EXPECT_EQ(item->localPosition(), c.localPosition);
  }
}

TEST_F(RectTransformTest, OffsetsMoveTheCornersOnly) {
  item->set_anchorMin({0, 0});
  item->set_anchorMax({1, 1});
  item->set_pivot({0.25f, 0.5f});
  item->set_sizeDelta({0, 0});
  item->set_offsetMin({10, 20});
  item->set_offsetMax({-30, -40});
  EXPECT_EQ(item->offsetMin(), Vector2(10, 20));
  EXPECT_EQ(item->offsetMax(), Vector2(-30, -40));
  // Size delta is offsetMax minus offsetMin: -30 - 10 = -40 and -40 - 20 = -60, which shrinks the
  // span to 760 by 540.
  EXPECT_EQ(item->sizeDelta(), Vector2(-40, -60));
  EXPECT_EQ(item->rect().Size(), Vector2(760, 540));
  // The upper-right corner stays where offsetMax put it when the lower-left one moves.
  item->set_offsetMin({0, 0});
  EXPECT_EQ(item->offsetMax(), Vector2(-30, -40));
}

TEST_F(RectTransformTest, WorldCornersAndLocalPositionRoundTrip) {
  root->transform()->set_localPosition({400, 300, 0});
  item->set_sizeDelta({100, 40});
  item->set_anchoredPosition({50, 0});
  // The item's centre is at (400 + 50, 300). Half of 100 by 40 on each side gives (400, 280) for
  // corner 0, the lower left, and (500, 320) for corner 2, the upper right.
  const auto corners = item->GetWorldCorners();
  EXPECT_EQ(corners[0], Vector3(400, 280, 0));
  EXPECT_EQ(corners[2], Vector3(500, 320, 0));

  item->set_localPosition({-100, 20, 5});
  EXPECT_EQ(item->anchoredPosition(), Vector2(-100, 20));
  EXPECT_EQ(item->position(), Vector3(300, 320, 5));

  item->SetSizeWithCurrentAnchors(0, 300);
  EXPECT_EQ(item->rect().width, 300);
}

TEST_F(RectTransformTest, ReparentingKeepsTheWorldPlace) {
  auto* other = static_cast<RectTransform*>(GameObject::CreateUI("Other")->transform());
  other->SetParent(root, false);
  other->set_anchoredPosition({100, 100});
  item->set_anchoredPosition({150, 120});
  const Vector3 before = item->position();
  item->SetParent(other, true);
  EXPECT_EQ(item->position(), before);
  // Both positions were relative to the same root point, so the new one is their difference: (150
  // - 100, 120 - 100).
  EXPECT_EQ(item->anchoredPosition(), Vector2(50, 20));
}

}  // namespace
}  // namespace kingdoms

namespace kingdoms {
namespace {

// Counts the change notices its object's transform sends.
class ChangeCounter : public Component {
 public:
  int geometry = 0;
  int hierarchy = 0;

 protected:
  void OnTransformChanged(TransformChange change) override { ++(change == TransformChange::Geometry ? geometry : hierarchy); }
};

TEST_F(RectTransformTest, EveryChangeSetsTheFlagOfTheSubtreeAndTellsItsComponents) {
  auto* child = static_cast<RectTransform*>(GameObject::CreateUI("Child")->transform());
  child->SetParent(item, false);
  // Added after the child got its parent, so that the earlier attachment is not counted.
  auto* counter = child->gameObject()->AddComponent<ChangeCounter>();
  const std::function<void()> changes[] = {
      [&] { root->set_sizeDelta({10, 10}); },        [&] { root->set_anchoredPosition({1, 2}); },
      [&] { item->set_pivot({0, 0}); },              [&] { item->set_anchorMin({0, 0}); },
      [&] { item->set_anchorMax({1, 1}); },          [&] { item->set_offsetMin({1, 1}); },
      [&] { item->set_offsetMax({2, 2}); },          [&] { item->SetSizeWithCurrentAnchors(0, 5); },
      [&] { item->set_localScale({2, 2, 2}); },      [&] { item->set_localEulerAngles({0, 0, 30}); },
      [&] { item->set_localPosition({3, 4, 0}); },   [&] { item->set_position({5, 6, 0}); },
  };
  int expected = 0;
  for (const auto& change : changes) {
    child->set_hasChanged(false);
    change();
    EXPECT_TRUE(child->hasChanged()) << "change #" << expected;
    // Exactly one notice per change is required, even for setters such as set_offsetMin that
    // affect both size and position.
    EXPECT_EQ(counter->geometry, ++expected);
  }
  child->set_hasChanged(false);
  item->SetParent(nullptr, true);
  EXPECT_TRUE(child->hasChanged());
  EXPECT_GE(counter->hierarchy, 1);
  EXPECT_TRUE(child->hasChanged()) << "only its readers clear the flag";
}

}  // namespace
}  // namespace kingdoms
