/*
 * Pins the order in which components receive their lifecycle hooks. Recorder components log the
 * hooks they get in a shared journal, and tests compare it with an exact sequence, often after
 * clearing out the creation hooks. Frames are driven by hand through player.Step, whose length
 * decides whether a fixed step falls into the frame. Small helper components add, disable or
 * destroy others, or throw, from inside Update to check that a pass copes with it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/core_test_support.h"
#include "platform/core/transform.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using testing::PlayerTest;
using testing::Recorder;

using LifecycleTest = PlayerTest;

TEST_F(LifecycleTest, FullLifecycleInFrameOrder) {
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Recorder>(&journal, "a");
  EXPECT_THAT(journal, ElementsAre("a.OnCreated", "a.OnEnable"));
  journal.clear();

  // The frame is exactly one default fixed step long, so FixedUpdate appears once; Start comes
  // before the passes.
  player.Step(0.02);
  EXPECT_THAT(journal, ElementsAre("a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnGUI"));
  journal.clear();

  Destroy(go);
  EXPECT_TRUE(journal.empty()) << "destruction waits for the end of the frame";
  // The handle is taken after Destroy and is still valid, because the object lives on until the
  // frame below ends and receives its steps first.
  Handle<GameObject> handle(go);
  player.Step(0.02);
  EXPECT_THAT(journal, ElementsAre("a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnGUI", "a.OnDisable", "a.OnDestroy"));
  EXPECT_TRUE(handle.IsNull());
}

TEST_F(LifecycleTest, InactiveObjectsWakeOnActivationAndSkipFrames) {
  GameObject* go = GameObject::Create("A");
  go->SetActive(false);
  go->AddComponent<Recorder>(&journal, "a");
  player.Step(0.02);
  // Nothing is recorded, not even OnCreated: a component added to an inactive object waits for the
  // first activation.
  EXPECT_TRUE(journal.empty());

  go->SetActive(true);
  EXPECT_THAT(journal, ElementsAre("a.OnCreated", "a.OnEnable"));
  go->SetActive(false);
  go->SetActive(true);
  // OnCreated does not repeat on the second activation. Start is missing because no frame has run
  // since the object became active.
  EXPECT_THAT(journal, ElementsAre("a.OnCreated", "a.OnEnable", "a.OnDisable", "a.OnEnable"));
}

TEST_F(LifecycleTest, ParentDeactivationDisablesTheSubtree) {
  GameObject* parent = GameObject::Create("P");
  GameObject* child = GameObject::Create("C");
  child->transform()->SetParent(parent->transform());
  auto* r = child->AddComponent<Recorder>(&journal, "c");
  journal.clear();
  parent->SetActive(false);
  EXPECT_THAT(journal, ElementsAre("c.OnDisable"));
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_FALSE(r->isActiveAndEnabled());
}

TEST_F(LifecycleTest, DisabledComponentGetsNoFrameSteps) {
  GameObject* go = GameObject::Create("A");
  auto* r = go->AddComponent<Recorder>(&journal, "a");
  // Disabling before the first frame leaves Start pending, so it shows up only in the frame after
  // the component is enabled again.
  r->SetEnabled(false);
  journal.clear();
  player.Step(0.02);
  EXPECT_TRUE(journal.empty());
  r->SetEnabled(true);
  player.Step(0.02);
  EXPECT_THAT(journal, ElementsAre("a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnGUI"));
}

TEST_F(LifecycleTest, ImmediateDestructionTakesTheSubtreeAndClearsHandles) {
  GameObject* parent = GameObject::Create("P");
  GameObject* child = GameObject::Create("C");
  child->transform()->SetParent(parent->transform());
  child->AddComponent<Recorder>(&journal, "c");
  Handle<GameObject> childHandle(child);
  Handle<Recorder> recorderHandle(child->GetComponent<Recorder>());
  journal.clear();

  DestroyImmediate(parent);
  EXPECT_THAT(journal, ElementsAre("c.OnDisable", "c.OnDestroy"));
  EXPECT_TRUE(childHandle.IsNull());
  EXPECT_TRUE(recorderHandle.IsNull());
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
  player.Step(0.02);  // the frame list must not touch the freed components
}

TEST_F(LifecycleTest, DestroyingOneComponentKeepsTheObject) {
  GameObject* go = GameObject::Create("A");
  auto* a = go->AddComponent<Recorder>(&journal, "a");
  go->AddComponent<Recorder>(&journal, "b");
  journal.clear();
  // The component still steps in the frame that removes it, which is why the journal is cleared
  // again before the frame that counts.
  Destroy(a);
  player.Step(0.02);
  EXPECT_EQ(go->GetComponents<Recorder>().size(), 1u);
  journal.clear();
  player.Step(0.02);
  EXPECT_THAT(journal, ElementsAre("b.FixedUpdate", "b.Update", "b.LateUpdate", "b.OnGUI"));
}

TEST_F(LifecycleTest, DelayedDestructionWaitsForGameTime) {
  GameObject* go = GameObject::Create("A");
  Handle<GameObject> handle(go);
  Destroy(go, 0.5);
  // Four frames bring game time to 0.4, short of the 0.5 delay; the fifth reaches 0.5 and the
  // object goes at the end of it.
  player.StepFrames(4, 0.1);
  EXPECT_FALSE(handle.IsNull());
  player.Step(0.1);
  EXPECT_TRUE(handle.IsNull());
}

// Adds a recorder during its first Update.
class Spawner : public Component {
 public:
  explicit Spawner(std::vector<std::string>* journal) : journal_(journal) {}

 protected:
  void Update() override {
    if (!spawned_) gameObject()->AddComponent<Recorder>(journal_, "late");
    spawned_ = true;
  }

 private:
  std::vector<std::string>* journal_;
  bool spawned_ = false;
};

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Spawner>(&journal);
  player.Step(0.01);  // less than a fixed step: no FixedUpdate
  EXPECT_THAT(journal, ElementsAre("late.OnCreated", "late.OnEnable")) << "no steps before Start";
  journal.clear();
  // Two frames of 0.01 add up to one fixed step of 0.02, hence the FixedUpdate in this frame.
  player.Step(0.01);
  EXPECT_THAT(journal, ElementsAre("late.Start", "late.FixedUpdate", "late.Update", "late.LateUpdate", "late.OnGUI"));
}

// In its first Update, disables one recorder and destroys another's object at once.
class Meddler : public Component {
 public:
  Meddler(Component* toDisable, GameObject* toDestroy) : toDisable_(toDisable), toDestroy_(toDestroy) {}

 protected:
  void Update() override {
    // A null target makes the component idle, both when it is built that way and after it has
    // acted once, so the destroyed object is not touched again.
    if (toDestroy_ == nullptr) return;
    toDisable_->SetEnabled(false);
    DestroyImmediate(toDestroy_);
    toDestroy_ = nullptr;
  }

 private:
  Component* toDisable_;
  GameObject* toDestroy_;
};

TEST_F(LifecycleTest, PassesSkipWhatAnEarlierStepDisabledOrDestroyedAndKeepCreationOrder) {
  Time::set_fixedDeltaTime(1000);  // no fixed steps in these frames
  GameObject* go = GameObject::Create("A");
  GameObject* doomed = GameObject::Create("C");
  // This idle meddler holds the first place in creation order and is destroyed later, to check
  // that the recorders behind it keep their sequence.
  Component* meddler = go->AddComponent<Meddler>(nullptr, nullptr);
  go->AddComponent<Recorder>(&journal, "a");
  Recorder* b = go->AddComponent<Recorder>(&journal, "b");
  doomed->AddComponent<Recorder>(&journal, "c");
  // Uses up the Start calls so they do not appear in the sequences below.
  player.Step(0.01);
  journal.clear();

  DestroyImmediate(meddler);
  go->AddComponent<Meddler>(b, doomed);  // created last, so it steps after the recorders
  player.Step(0.01);
  EXPECT_THAT(journal, ElementsAre("a.Update", "b.Update", "c.Update", "b.OnDisable", "c.OnDisable", "c.OnDestroy",
                                   "a.LateUpdate", "a.OnGUI"))
      << "the later passes of the frame leave out what the meddler disabled and destroyed";
  journal.clear();

  b->SetEnabled(true);
  player.Step(0.01);
  EXPECT_THAT(journal, ElementsAre("b.OnEnable", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate", "a.OnGUI",
                                   "b.OnGUI"))
      << "a re-enabled component takes its place in creation order again";
}

TEST_F(LifecycleTest, ADestroyedLaterComponentIsNotCalledInTheSamePass) {
  Time::set_fixedDeltaTime(1000);
  GameObject* go = GameObject::Create("A");
  GameObject* doomed = GameObject::Create("B");
  Recorder* keeper = go->AddComponent<Recorder>(&journal, "a");
  // Creation order is a, meddler, b. So a has had its Update when it is disabled, while b is
  // destroyed before its turn and gets none; both got Start because that loop finishes before the
  // Update pass.
  go->AddComponent<Meddler>(keeper, doomed);
  doomed->AddComponent<Recorder>(&journal, "b");
  player.Step(0.01);
  EXPECT_THAT(journal, ElementsAre("a.OnCreated", "a.OnEnable", "b.OnCreated", "b.OnEnable", "a.Start", "b.Start",
                                   "a.Update", "a.OnDisable", "b.OnDisable", "b.OnDestroy"));
}

class Thrower : public Component {
 protected:
  void Update() override { throw std::runtime_error("bad script"); }
};

TEST_F(LifecycleTest, ThrowingStepIsLoggedAndOthersStillRun) {
  GameObject* go = GameObject::Create("Broken");
  go->AddComponent<Thrower>();
  go->AddComponent<Recorder>(&journal, "ok");
  journal.clear();
  player.Step(0.01);
  // The exception costs only the failing call: the recorder created after it still gets its steps.
  // A 0.01 frame holds no fixed step.
  EXPECT_THAT(journal, ElementsAre("ok.Start", "ok.Update", "ok.LateUpdate", "ok.OnGUI"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Update of a component on 'Broken' failed: bad script"), std::string::npos);
}

TEST_F(LifecycleTest, InstanceIdsAreUniqueAndTransformsCannotBeDestroyedAlone) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
  EXPECT_NE(a->GetInstanceID(), a->transform()->GetInstanceID());
  DestroyImmediate(a->transform());
  EXPECT_EQ(a->transform()->gameObject(), a);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(LifecycleTest, TeardownDestroysEverythingWithHooks) {
  GameObject* keep = GameObject::Create("Kept");
  KeepAcrossSceneLoads(keep);
  GameObject::Create("A")->AddComponent<Recorder>(&journal, "a");
  keep->AddComponent<Recorder>(&journal, "k");
  journal.clear();
  player.world().DestroyEverything();
  // The kept object was created first, yet its hooks come last: the scene's objects are destroyed
  // before the kept ones.
  EXPECT_THAT(journal, ElementsAre("a.OnDisable", "a.OnDestroy", "k.OnDisable", "k.OnDestroy"));
}

}  // namespace
}  // namespace kingdoms
