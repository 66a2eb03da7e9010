// The camera's conversions between world, screen and viewport points, for both kinds of view, at
// a plain pose and at a moved and turned one.
#include "platform/core/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/core_test_support.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/core/tree_copy.h"
#include "platform/device/screen.h"

namespace kingdoms {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const char* what) {
  // The axes are checked one by one, so a failure shows which is off, and `what` names the case.
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class CameraTest : public testing::PlayerTest {
 protected:
  CameraTest() {
    // The expected pixels in the tests rest on this size: the centre is (640, 360) and the aspect
    // 16/9.
    Screen::SetSize(1280, 720);
    camera = GameObject::Create("Camera")->AddComponent<Camera>();
  }
  // The screen size is shared by the process, so it is put back for whatever test runs next.
  ~CameraTest() override { Screen::Reset(); }

  void Pose(Vector3 position, Vector3 euler) {
    camera->transform()->set_position(position);
    camera->transform()->set_eulerAngles(euler);
  }

  Camera* camera = nullptr;
};

TEST_F(CameraTest, AtTheOriginWorldPointsLandWhereTheViewPutsThem) {
  struct Case {
    const char* what;
    bool orthographic;
    Vector3 world;
    Vector3 screen;
  };
  // Perspective at 90 degrees: the view is 2 × z high at depth z and 16/9 of that wide.
  // Orthographic size 5: 10 units high at every depth.
  const Case cases[] = {
      {"perspective, on the axis", false, {0, 0, 10}, {640, 360, 10}},
      {"perspective, top edge", false, {0, 10, 10}, {640, 720, 10}},
      {"perspective, bottom-left corner", false, {-10 * 16.0f / 9, -10, 10}, {0, 0, 10}},
      {"perspective, twice as far is half as far off the axis", false, {0, 10, 20}, {640, 540, 20}},
      {"orthographic, on the axis", true, {0, 0, 3}, {640, 360, 3}},
      {"orthographic, top edge at any depth", true, {0, 5, 300}, {640, 720, 300}},
      {"orthographic, right edge", true, {5 * 16.0f / 9, 0, 1}, {1280, 360, 1}},
  };
  camera->set_fieldOfView(90);
  camera->set_orthographicSize(5);
  for (const Case& c : cases) {
    // Angle and size are both set once above; this switch alone decides which of them counts.
    camera->set_orthographic(c.orthographic);
    ExpectNear(camera->WorldToScreenPoint(c.world), c.screen, 1e-3f, c.what);
    ExpectNear(camera->ScreenToWorldPoint(c.screen), c.world, 1e-3f, c.what);
    const Vector3 viewport = camera->WorldToViewportPoint(c.world);
    // Viewport values are fractions rather than pixels, hence the tighter tolerance.
    ExpectNear(viewport, {c.screen.x / 1280, c.screen.y / 720, c.screen.z}, 1e-5f, c.what);
  }
}

TEST_F(CameraTest, AMovedAndTurnedCameraConvertsBothWaysAndItsRaysPassThroughThePoint) {
  // Turning about all three axes exposes a wrong rotation order or a missing inverse, which a
  // plain pose would hide.
  Pose({100, -20, 35}, {20, 140, 10});
  camera->set_nearClipPlane(0.5f);
  // Each depth lies beyond the near plane at 0.5, so each point is ahead of its ray's start and t
  // must come out positive.
  const Vector3 screens[] = {{640, 360, 1}, {0, 0, 50}, {1280, 720, 7}, {13, 700, 250}};
  for (bool orthographic : {false, true}) {
    camera->set_orthographic(orthographic);
    for (const Vector3& screen : screens) {
      const Vector3 world = camera->ScreenToWorldPoint(screen);
      ExpectNear(camera->WorldToScreenPoint(world), screen, 2e-2f, orthographic ? "orthographic" : "perspective");

      const Ray ray = camera->ScreenPointToRay(Vector2(screen));
      EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5f);
      // Projecting the origin back must give the same pixel at the near distance.
      ExpectNear(camera->WorldToScreenPoint(ray.origin), {screen.x, screen.y, 0.5f}, 2e-2f, "the ray starts on the near plane");
      // The world point lies on the ray: its offset from the origin is along the direction.
      const Vector3 along = world - ray.origin;
      const float t = glm::dot(along, ray.direction);
      EXPECT_GT(t, 0);
      ExpectNear(ray.origin + ray.direction * t, world, 2e-2f, "the ray meets the point");
    }
  }
}

TEST_F(CameraTest, PointsBehindOrInThePlaneOfAPerspectiveCamera) {
  camera->set_fieldOfView(90);
  // At depth -10 the height is -20, so y is 0.5 + 10/-20 = 0: a point above the axis lands on the
  // bottom edge.
  const Vector3 behind = camera->WorldToScreenPoint({0, 10, -10});
  EXPECT_FLOAT_EQ(behind.z, -10) << "a negative depth tells a point behind the camera";
  EXPECT_FLOAT_EQ(behind.y, 0) << "its height is mirrored";
  const Vector3 inPlane = camera->WorldToScreenPoint({3, 4, 0});
  // The zero tolerance demands the exact centre, although the point is 3 and 4 units off the axis.
  ExpectNear(inPlane, {640, 360, 0}, 0, "no division by zero: the screen centre");
}

TEST_F(CameraTest, TheAspectFollowsTheScreenAndTheFieldOfViewStaysUsable) {
  camera->set_orthographic(true);
  camera->set_orthographicSize(5);
  Screen::SetSize(1000, 1000);
  EXPECT_FLOAT_EQ(camera->aspect(), 1);
  // The view is now 10 units high and 10 wide, so (5, 5) is its top-right corner. The camera was
  // not told of the resize.
  ExpectNear(camera->WorldToScreenPoint({5, 5, 1}), {1000, 1000, 1}, 1e-3f, "square screen");

  camera->set_fieldOfView(0);
  EXPECT_FLOAT_EQ(camera->fieldOfView(), Camera::kMinFieldOfView);
  camera->set_fieldOfView(500);
  EXPECT_FLOAT_EQ(camera->fieldOfView(), Camera::kMaxFieldOfView);
  camera->set_fieldOfView(std::nanf(""));
  // The angle is still the maximum from the call before, which shows that NaN was ignored rather
  // than clamped.
  EXPECT_FLOAT_EQ(camera->fieldOfView(), Camera::kMaxFieldOfView);
}

TEST_F(CameraTest, ACopiedCameraHasTheSameView) {
  // Each value set here differs from the camera's default, so a field left out of the copy would
  // fail its check.
  camera->set_orthographic(true);
  camera->set_orthographicSize(7);
  camera->set_fieldOfView(33);
  camera->set_nearClipPlane(2);
  camera->set_farClipPlane(90);
  Result<GameObject*> copied = CopyTree(*camera->gameObject());
  ASSERT_TRUE(copied.ok()) << copied.error();
  const auto* copy = (*copied)->GetComponent<Camera>();
  ASSERT_NE(copy, nullptr);
  // The copy must be a component of its own, not the source camera found again.
  EXPECT_NE(copy, camera);
  EXPECT_TRUE(copy->orthographic());
  EXPECT_EQ(copy->orthographicSize(), 7);
  EXPECT_EQ(copy->fieldOfView(), 33);
  EXPECT_EQ(copy->nearClipPlane(), 2);
  EXPECT_EQ(copy->farClipPlane(), 90);
}

}  // namespace
}  // namespace kingdoms
