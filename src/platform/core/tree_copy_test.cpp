/*
 * Checks what CopyTree carries over, where references lead afterwards, when copied components wake
 * up, and what is left after a refusal. The local Marker component serves as the probe: it copies
 * itself through CopyTo, defers its two references with Link, and writes its hooks to the
 * fixture's journal. Tests that look at waking clear the journal after building the original, so
 * that what remains comes from the copy.
 */
#include "platform/core/tree_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core_test_support.h"
#include "platform/core/rect_transform.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PlayerTest;

// A component with a setting, a reference to another component and one to an object; it notes
// its creation and enabling with its object's name, so the journal shows when and where the
// copy's components wake up.
class Marker : public Component {
 public:
  Marker() = default;
  // The journal is borrowed and must outlive the marker; with nullptr the marker records nothing,
  // which the reference tests use.
  Marker(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

  const std::string& tag() const { return tag_; }
  Marker* peer() const { return peer_.Get(); }
  void set_peer(Marker* peer) { peer_ = peer; }
  GameObject* target() const { return target_.Get(); }
  void set_target(GameObject* target) { target_ = target; }

 protected:
  void OnCreated() override { Note("OnCreated"); }
  void OnEnable() override { Note("OnEnable"); }
  bool TakesFrameSteps() const override { return false; }

  // Tag and journal are passed on at once, but the references go through Link because their copies
  // may not exist yet. The new component is always a plain Marker, even when called on a derived
  // object.
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override {
    auto* c = target.AddComponent<Marker>(journal_, tag_);
    copy.Link(peer(), [c](Marker* m) { c->set_peer(m); });
    copy.Link(this->target(), [c](GameObject* o) { c->set_target(o); });
    return c;
  }

 private:
  void Note(const char* hook) {
    // The entry starts with the object's name, which a copy shares with its original. Only
    // clearing the journal tells their entries apart.
    if (journal_ != nullptr) journal_->push_back(gameObject()->name() + "." + tag_ + "." + hook);
  }
  std::vector<std::string>* journal_ = nullptr;
  std::string tag_;
  Handle<Marker> peer_;
  Handle<GameObject> target_;
};

// A component type that never said how to copy itself.
class Unmarked : public Component {};
// A derived type that inherits its base's copy, which would make a Marker in its place.
class DerivedMarker : public Marker {};

using TreeCopyTest = PlayerTest;

TEST_F(TreeCopyTest, CopiesNamesLayersActiveFlagsTransformsAndChildOrder) {
  GameObject* root = GameObject::Create("Root");
  root->set_layer(5);
  root->transform()->set_localPosition({1, 2, 3});
  root->transform()->set_localEulerAngles({0, 0, 30});
  root->transform()->set_localScale({2, 2, 1});
  GameObject* panel = GameObject::CreateUI("Panel");
  // Passing false keeps the local values given at creation, so no world position is converted.
  panel->transform()->SetParent(root->transform(), false);
  auto* rect = static_cast<RectTransform*>(panel->transform());
  rect->set_anchorMin({0, 0.25f});
  rect->set_anchorMax({1, 0.75f});
  rect->set_pivot({0, 1});
  rect->set_anchoredPosition({10, -20});
  rect->set_sizeDelta({-8, 40});
  // Only the depth is meant to change, so x and y are read back and passed in again.
  rect->set_localPosition({rect->localPosition().x, rect->localPosition().y, 7});
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->transform()->SetParent(root->transform(), false);
  hidden->SetActive(false);
  GameObject* leaf = GameObject::Create("Leaf");
  leaf->transform()->SetParent(hidden->transform(), false);
  leaf->set_layer(9);
  GameObject* place = GameObject::Create("Place");
  // The offset makes the two ways of reparenting differ: keeping the world position would give the
  // copy a local x of 1 - 100 = -99 in place of 1.
  place->transform()->set_localPosition({100, 0, 0});

  Result<GameObject*> copied = CopyTree(*root, place->transform());
  ASSERT_TRUE(copied.ok()) << copied.error();
  GameObject* copy = *copied;
  EXPECT_NE(copy, root);
  EXPECT_EQ(copy->name(), "Root");
  EXPECT_EQ(copy->layer(), 5);
  EXPECT_EQ(copy->transform()->parent(), place->transform());
  EXPECT_EQ(copy->transform()->localPosition(), Vector3(1, 2, 3)) << "local values are kept under the new parent";
  // The angle goes through a quaternion and back, so it is compared within a tolerance, unlike the
  // position and scale, which are copied as they are.
  EXPECT_NEAR(copy->transform()->localEulerAngles().z, 30, 1e-4);
  EXPECT_EQ(copy->transform()->localScale(), Vector3(2, 2, 1));

  ASSERT_EQ(copy->transform()->childCount(), 2);
  GameObject* panelCopy = copy->transform()->GetChild(0)->gameObject();
  GameObject* hiddenCopy = copy->transform()->GetChild(1)->gameObject();
  EXPECT_EQ(panelCopy->name(), "Panel");
  EXPECT_EQ(hiddenCopy->name(), "Hidden");
  // The children were created with different calls, CreateUI and Create, and the copy has to make
  // the same choice for each object.
  auto* rectCopy = dynamic_cast<RectTransform*>(panelCopy->transform());
  ASSERT_NE(rectCopy, nullptr) << "a rectangle transform stays one";
  EXPECT_EQ(rectCopy->anchorMin(), Vector2(0, 0.25f));
  EXPECT_EQ(rectCopy->anchorMax(), Vector2(1, 0.75f));
  EXPECT_EQ(rectCopy->pivot(), Vector2(0, 1));
  EXPECT_EQ(rectCopy->anchoredPosition(), Vector2(10, -20));
  EXPECT_EQ(rectCopy->sizeDelta(), Vector2(-8, 40));
  EXPECT_EQ(rectCopy->localPosition().z, 7);
  EXPECT_FALSE(hiddenCopy->activeSelf());
  ASSERT_EQ(hiddenCopy->transform()->childCount(), 1);
  GameObject* leafCopy = hiddenCopy->transform()->GetChild(0)->gameObject();
  EXPECT_EQ(leafCopy->name(), "Leaf");
  EXPECT_EQ(leafCopy->layer(), 9);
  // The leaf's own flag is copied as it was; it is inactive in the hierarchy only because its
  // parent Hidden is.
  EXPECT_TRUE(leafCopy->activeSelf());
  EXPECT_FALSE(leafCopy->activeInHierarchy());

  EXPECT_EQ(root->transform()->childCount(), 2) << "the original is untouched";
  EXPECT_EQ(root->transform()->parent(), nullptr);
}

// The destination lies inside the tree being copied. The result is Root, Child, then the copied
// Root with its own Child, and nothing below that.
TEST_F(TreeCopyTest, ACopyPlacedUnderTheOriginalsOwnChildHoldsTheTreeOnce) {
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child");
  child->transform()->SetParent(root->transform(), false);
  Result<GameObject*> copied = CopyTree(*root, child->transform());
  ASSERT_TRUE(copied.ok()) << copied.error();
  ASSERT_EQ((*copied)->transform()->childCount(), 1);
  // The copied Child is empty because the original Child had no children when it was read.
  EXPECT_EQ((*copied)->transform()->GetChild(0)->childCount(), 0) << "the copy is not part of what it copies";
  EXPECT_EQ(child->transform()->GetChild(0), (*copied)->transform());
}

TEST_F(TreeCopyTest, ReferencesInsideTheTreeLeadToTheCopiesAndOutsideOnesAreKept) {
  GameObject* outsideObject = GameObject::Create("Outside");
  auto* outside = outsideObject->AddComponent<Marker>(nullptr, "outside");
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child");
  child->transform()->SetParent(root->transform(), false);
  // Each marker on the root points at one place: a later sibling's child (linked before it is
  // copied), its own object, the outside, nothing.
  auto* toChild = root->AddComponent<Marker>(nullptr, "toChild");
  auto* toOutside = root->AddComponent<Marker>(nullptr, "toOutside");
  auto* toNothing = root->AddComponent<Marker>(nullptr, "toNothing");
  // This marker and toChild point at each other, so whichever is copied first refers to one that
  // has no copy yet.
  auto* onChild = child->AddComponent<Marker>(nullptr, "onChild");
  toChild->set_peer(onChild);
  toChild->set_target(child);
  toOutside->set_peer(outside);
  toOutside->set_target(outsideObject);
  onChild->set_peer(toChild);
  onChild->set_target(root);

  // No parent is given, so the copy becomes a root of the active scene.
  Result<GameObject*> copied = CopyTree(*root);
  ASSERT_TRUE(copied.ok()) << copied.error();
  GameObject* copy = *copied;
  // Components come back in the order they were added, which lets the index identify each marker.
  std::vector<Marker*> markers = copy->GetComponents<Marker>();
  ASSERT_EQ(markers.size(), 3u);
  GameObject* childCopy = copy->transform()->GetChild(0)->gameObject();
  Marker* onChildCopy = childCopy->GetComponent<Marker>();
  ASSERT_NE(onChildCopy, nullptr);

  EXPECT_EQ(markers[0]->tag(), "toChild");
  // Root's components are copied before its child, so this reference can only be right if it was
  // resolved after the whole tree was built.
  EXPECT_EQ(markers[0]->peer(), onChildCopy);
  EXPECT_EQ(markers[0]->target(), childCopy);
  // The outside marker has no entry among the copies, so Map returns the pointer it was given.
  EXPECT_EQ(markers[1]->peer(), outside);
  EXPECT_EQ(markers[1]->target(), outsideObject);
  EXPECT_EQ(markers[2]->peer(), nullptr);
  EXPECT_EQ(markers[2]->target(), nullptr);
  // The reverse direction works the same way: from the child's copy up to the marker and the
  // object on the copied root.
  EXPECT_EQ(onChildCopy->peer(), markers[0]);
  EXPECT_EQ(onChildCopy->target(), copy);
  // Linking writes to the copies only, so the original pair still refer to each other.
  EXPECT_EQ(toChild->peer(), onChild) << "the original keeps its references";
  EXPECT_EQ(toNothing->peer(), nullptr);
}

TEST_F(TreeCopyTest, TheCopyWakesUpInTreeOrderOnceAllIsLinked) {
  GameObject* root = GameObject::Create("Root");
  root->AddComponent<Marker>(&journal, "a");
  root->AddComponent<Marker>(&journal, "off")->SetEnabled(false);
  GameObject* child = GameObject::Create("Child");
  child->transform()->SetParent(root->transform(), false);
  child->AddComponent<Marker>(&journal, "b");
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->transform()->SetParent(root->transform(), false);
  hidden->SetActive(false);
  hidden->AddComponent<Marker>(&journal, "c");
  // Added after both children exist, to show that an object's components wake before its children
  // whatever the order of creation.
  root->AddComponent<Marker>(&journal, "d");
  journal.clear();

  ASSERT_TRUE(CopyTree(*root).ok());
  // The disabled marker is created but not enabled, and d comes before Child.b. Hidden's marker c
  // is absent because its object is inactive, so it gets neither hook.
  EXPECT_THAT(journal, ElementsAre("Root.a.OnCreated", "Root.a.OnEnable", "Root.off.OnCreated", "Root.d.OnCreated",
                                   "Root.d.OnEnable", "Child.b.OnCreated", "Child.b.OnEnable"));

  journal.clear();
  GameObject* asleep = GameObject::Create("Asleep");
  asleep->SetActive(false);
  // Only the Child subtree is copied this time. Its own flag is active, so the inactive parent
  // alone holds back the waking.
  Result<GameObject*> underAsleep = CopyTree(*child, asleep->transform());
  ASSERT_TRUE(underAsleep.ok());
  EXPECT_TRUE(journal.empty()) << "nothing wakes under an inactive parent";
  // Activating the parent later delivers the creation and enabling steps that were held back, in
  // the same order.
  asleep->SetActive(true);
  EXPECT_THAT(journal, ElementsAre("Child.b.OnCreated", "Child.b.OnEnable"));
}

TEST_F(TreeCopyTest, ATreeWithAComponentThatCannotBeCopiedIsRefusedWhole) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so the table needs no
    // std::function.
    void (*add)(GameObject&);
    const char* typeInError;
  };
  // The two rows reach the refusal differently: Unmarked has no CopyTo of its own, while
  // DerivedMarker inherits one that returns a Marker, and the type comparison rejects that.
  const Case cases[] = {
      {"no copy of its own", [](GameObject& o) { o.AddComponent<Unmarked>(); }, "Unmarked"},
      {"inherits its base's copy", [](GameObject& o) { o.AddComponent<DerivedMarker>(); }, "DerivedMarker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* root = GameObject::Create("Root");
    root->AddComponent<Marker>(&journal, "a");
    GameObject* child = GameObject::Create("Deep");
    child->transform()->SetParent(root->transform(), false);
    // The bad component sits on the child, so the failure comes after the root and its marker have
    // been copied and there is a partial copy to remove.
    c.add(*child);
    // Counted once the original is complete, so a leftover copy would show up as one root too
    // many.
    const std::size_t rootsBefore = SceneManager::AllRootObjects().size();
    journal.clear();

    Result<GameObject*> copied = CopyTree(*root);
    ASSERT_FALSE(copied.ok());
    // The error must name the object that holds the component, Deep, and not the root the copy was
    // asked for.
    EXPECT_THAT(copied.error(), HasSubstr("'Deep' holds a "));
    EXPECT_THAT(copied.error(), HasSubstr(c.typeInError));
    EXPECT_EQ(SceneManager::AllRootObjects().size(), rootsBefore) << "nothing of the copy remains";
    EXPECT_TRUE(journal.empty()) << "no part of the refused copy woke up";
    // Removes this case's original so that the next case does not start with a second tree named
    // Root.
    DestroyImmediate(root);
  }
}

}  // namespace
}  // namespace kingdoms
