/*
 * Checks the angle conversions and the transform's arithmetic and tree moves against values worked
 * out by hand. The angle tests need no player, while the TransformTest cases build real objects
 * through the PlayerTest fixture. Floating-point results are compared within a tolerance, and a
 * refused move shows up as one entry in errors.
 */
#include "platform/core/transform.h"

#include <gtest/gtest.h>

#include "platform/core/core_test_support.h"

namespace kingdoms {
namespace {

using testing::PlayerTest;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(EulerAngles, RoundTripsThroughQuaternions) {
  // Angles come back normalised to [0, 360); pitch stays within the range a quaternion can
  // tell apart (x in [0, 90) or (270, 360)).
  const Vector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {350, 200, 15}, {-30, -90, 0}};
  for (Vector3 angles : cases) {
    const Vector3 back = QuaternionToEuler(EulerToQuaternion(angles));
    const Quaternion a = EulerToQuaternion(angles);
    const Quaternion b = EulerToQuaternion(back);
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << angles.x << "," << angles.y << "," << angles.z;
    EXPECT_GE(back.x, 0);
    EXPECT_LT(back.y, 360);
  }
  ExpectNear(QuaternionToEuler(EulerToQuaternion({-30, -90, 0})), {330, 270, 0}, 1e-3f);
}

TEST(EulerAngles, ZThenXThenYOrder) {
  // z 90 turns x into y; then y 90 turns... the y axis is unchanged by a y turn.
  const Quaternion q = EulerToQuaternion({0, 90, 90});
  // The z turn takes x to y, and the y turn leaves it there.
  ExpectNear(q * Vector3(1, 0, 0), {0, 1, 0});
  // The z turn leaves z alone, and the y turn takes it to x.
  ExpectNear(q * Vector3(0, 0, 1), {1, 0, 0});
}

// With x at 90 the y and z turns share one axis, so many angle pairs give the same rotation. The
// test therefore compares a rotated vector and not the angles.
TEST(EulerAngles, GimbalLockStillDescribesTheRotation) {
  const Quaternion q = EulerToQuaternion({90, 30, 20});
  const Quaternion back = EulerToQuaternion(QuaternionToEuler(q));
  ExpectNear(back * Vector3(1, 2, 3), q * Vector3(1, 2, 3), 1e-3f);
}

class TransformTest : public PlayerTest {
 protected:
  // Both objects start as roots of the active scene; each test links them as it needs.
  Transform* parent = GameObject::Create("Parent")->transform();
  Transform* child = GameObject::Create("Child")->transform();
};

TEST_F(TransformTest, WorldValuesComposeTheParentChain) {
  parent->set_localPosition({10, 0, 0});
  parent->set_localEulerAngles({0, 0, 90});
  parent->set_localScale({2, 2, 2});
  child->SetParent(parent, false);
  child->set_localPosition({1, 0, 0});
  // The local point (1, 0, 0) is scaled to (2, 0, 0), turned by 90 degrees to (0, 2, 0), then
  // moved by 10 to (10, 2, 0).
  ExpectNear(child->position(), {10, 2, 0});
  ExpectNear(child->eulerAngles(), {0, 0, 90});
  ExpectNear(child->lossyScale(), {2, 2, 2});
  ExpectNear(parent->InverseTransformPoint(child->position()), {1, 0, 0});

  child->set_position({10, 0, 0});
  ExpectNear(child->localPosition(), {0, 0, 0});
  child->set_rotation(EulerToQuaternion({0, 0, 0}));
  // Undoing the parent's 90 degrees needs a local turn of -90, which reads back as 270.
  ExpectNear(child->localEulerAngles(), {0, 0, 270}, 1e-3f);
}

TEST_F(TransformTest, ReparentingKeepsWorldOrLocalValues) {
  parent->set_localPosition({5, 5, 0});
  parent->set_localScale({2, 1, 1});
  child->set_localPosition({1, 1, 0});

  child->SetParent(parent, true);
  ExpectNear(child->position(), {1, 1, 0});
  // The offset from the parent is (-4, -4, 0), and dividing x by the parent's scale of 2 gives -2.
  ExpectNear(child->localPosition(), {-2, -4, 0});
  ExpectNear(child->lossyScale(), {1, 1, 1});

  // Keeping the local values lets the world position jump from (1, 1, 0) to (-2, -4, 0).
  child->SetParent(nullptr, false);
  ExpectNear(child->localPosition(), {-2, -4, 0});
  ExpectNear(child->position(), {-2, -4, 0});
  EXPECT_EQ(child->gameObject()->scene(), &SceneManager::GetActiveScene());
}

TEST_F(TransformTest, FindWalksSlashPathsIncludingInactiveChildren) {
  Transform* panel = GameObject::Create("Panel")->transform();
  Transform* title = GameObject::Create("Title")->transform();
  panel->SetParent(parent);
  title->SetParent(panel);
  panel->gameObject()->SetActive(false);
  EXPECT_EQ(parent->Find("Panel/Title"), title);
  EXPECT_EQ(parent->Find("Panel"), panel);
  EXPECT_EQ(parent->Find("Panel/Missing"), nullptr);
  EXPECT_EQ(parent->Find("Title"), nullptr) << "only direct children match the first step";
}

TEST_F(TransformTest, SiblingOrderAndCycles) {
  Transform* a = GameObject::Create("A")->transform();
  Transform* b = GameObject::Create("B")->transform();
  a->SetParent(parent);
  b->SetParent(parent);
  child->SetParent(parent);
  EXPECT_EQ(parent->GetChild(2), child);
  // The order becomes child, A, B, so A shifts from index 0 to 1.
  child->SetAsFirstSibling();
  EXPECT_EQ(parent->GetChild(0), child);
  EXPECT_EQ(a->GetSiblingIndex(), 1);
  child->SetAsLastSibling();
  EXPECT_EQ(parent->GetChild(2), child);
  EXPECT_EQ(parent->GetChild(3), nullptr);

  parent->SetParent(child);
  EXPECT_EQ(parent->parent(), nullptr) << "a cycle is refused";
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace kingdoms
