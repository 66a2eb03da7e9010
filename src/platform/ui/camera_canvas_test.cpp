// Canvases seen through a camera: the same picture as the overlay, raycasts, widgets and point
// conversions through the camera, the cameras in the pointer record, and world points placed on
// a camera canvas.
#include <gtest/gtest.h>

#include "platform/core/camera.h"
#include "platform/core/tree_copy.h"
#include "platform/render/render_test_support.h"
#include "platform/render/software_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/screen_points.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

// The camera exists from the start but the canvas does not use it until SeeThroughCamera, so a
// test can draw the overlay first and compare. The software renderer takes part only where a test
// attaches it to the UI.
class CameraCanvasTest : public testing::UiTest {
 protected:
  CameraCanvasTest() {
    GameObject* eye = GameObject::Create("UICamera");
    // Away from the origin and turned about two axes, so a placement that ignored the camera's
    // position or rotation would give wrong results.
    eye->transform()->set_position({5, -3, -40});
    eye->transform()->set_eulerAngles({10, 30, 0});
    camera = eye->AddComponent<Camera>();
  }

  void SeeThroughCamera() {
    // The mode alone changes nothing visible: without a camera the canvas stays an overlay until
    // the next call.
    canvas->set_renderMode(CanvasRenderMode::ScreenSpaceCamera);
    canvas->set_camera(camera);
  }

  // Coloured boxes, one under a mask that cuts it, one on a nested canvas.
  void BuildScene() {
    Colored(Box("Back", root, {40, 40, 600, 300}), {0.2f, 0.4f, 0.9f, 1});
    GameObject* masked = Box("Masked", root, {700, 100, 200, 200});
    masked->AddComponent<RectMask>();
    // Relative to the mask at x 700 to 900, this box runs from x 650 to 950, so 50 pixels are cut
    // off on either side.
    Colored(Box("Cut", masked, {-50, 50, 300, 100}), {0.9f, 0.3f, 0.1f, 1});
    GameObject* nested = Box("Nested", root, {900, 400, 300, 250});
    nested->AddComponent<Canvas>();
    // An alpha of 0.6 brings blending into the comparison, and the canvas on the parent brings in
    // nesting.
    Colored(Box("Inner", nested, {20, 20, 100, 150}), {0.1f, 0.8f, 0.2f, 0.6f});
  }
  static void Colored(GameObject* go, Color color) { go->AddComponent<Image>()->set_color(color); }

  // Runs a frame first so that changes made since the last one are in the pixels, and returns a
  // copy, so a reference picture survives later frames.
  std::vector<std::uint8_t> Picture() {
    Frame();
    return software.pixels();
  }

  SoftwareRenderer software;
  Camera* camera = nullptr;
};

// The overlay's picture is the reference, and each camera view of the same scene has to reproduce
// it within a tolerance of 2.
TEST_F(CameraCanvasTest, ACameraCanvasLooksAsTheOverlayWouldWhateverTheView) {
  ui.AttachRenderer(&software);
  BuildScene();
  const std::vector<std::uint8_t> overlay = Picture();
  // Two blank pictures would also compare equal, so the scene must show something. Rows count from
  // the top and the canvas from the bottom, hence 720 - 100: that pixel lies in the Back box,
  // while (5, 5) is outside the boxes.
  ASSERT_NE(testing::PixelAt(overlay, 1280, 100, 720 - 100), testing::PixelAt(overlay, 1280, 5, 5)) << "the scene is drawn";

  struct View {
    const char* what;
    bool orthographic;
    float fieldOfView;
    float orthographicSize;
    float planeDistance;
  };
  // One scene, its view changed step by step: the cached screen copies must follow each change.
  const View views[] = {
      {"perspective at the default plane", false, 60, 5, 100},
      {"orthographic", true, 60, 5, 100},
      {"orthographic, another size", true, 60, 300, 100},
      {"perspective, narrow and near", false, 25, 5, 7},
      {"perspective, wide and far", false, 120, 5, 5000},
  };
  SeeThroughCamera();
  for (const View& v : views) {
    // Each row writes all four values, so none depends on the row before. The camera's values go
    // first because set_planeDistance places the canvas at once, with the view then in force.
    camera->set_orthographic(v.orthographic);
    camera->set_fieldOfView(v.fieldOfView);
    camera->set_orthographicSize(v.orthographicSize);
    canvas->set_planeDistance(v.planeDistance);
    const testing::PictureDifference d = testing::Compare(Picture(), overlay, 2);
    // Projected points sit on a fine grid, so edges land on the overlay's pixels.
    EXPECT_EQ(d.pixelsOver, 0) << v.what << ": channels differ by up to " << d.largest;
  }
  // The view is still the last row's, 120 degrees at a distance of 5000, so the camera's position
  // is the one thing that changes.
  camera->transform()->set_position({-300, 20, 7});
  EXPECT_EQ(testing::Compare(Picture(), overlay, 2).pixelsOver, 0) << "after the camera moved";

  // The first reference was drawn at 1280 by 720 and no longer fits. The roles are swapped here:
  // the camera's picture is taken first and the overlay is compared with it.
  Screen::SetSize(900, 900);
  const std::vector<std::uint8_t> squareThroughCamera = Picture();
  canvas->set_renderMode(CanvasRenderMode::ScreenSpaceOverlay);
  EXPECT_EQ(testing::Compare(Picture(), squareThroughCamera, 2).pixelsOver, 0) << "after the screen changed";
}

// Checks the placement in numbers instead of pixels, then which camera is reported as canvases are
// nested and the camera is moved into the canvas, out again and destroyed.
TEST_F(CameraCanvasTest, TheCanvasLiesAtItsPlaneDistanceInFrontOfItsCameraAndFillsTheView) {
  SeeThroughCamera();
  canvas->set_planeDistance(50);  // placed at once, before any frame
  RectTransform* rect = RectOf(root);
  const Vector3 centre = rect->TransformPoint(Vector3(rect->rect().Center(), 0));
  // The camera looks along its own +z, so its rotation applied to (0, 0, 50) leads to the point
  // the canvas's centre must share.
  const Vector3 ahead = camera->transform()->position() + camera->transform()->rotation() * Vector3(0, 0, 50);
  EXPECT_NEAR(glm::distance(centre, ahead), 0, 1e-3f);
  // The top-right corner is opposite the pivot, so it comes out right only when size and scale are
  // right as well as position. Its z is the depth in front of the camera, the plane distance.
  const Vector3 corner = camera->WorldToScreenPoint(rect->TransformPoint(Vector3(rect->rect().Max(), 0)));
  EXPECT_NEAR(corner.x, 1280, 0.05f);
  EXPECT_NEAR(corner.y, 720, 0.05f);
  EXPECT_NEAR(corner.z, 50, 1e-3f);
  EXPECT_EQ(rect->sizeDelta(), Vector2(1280, 720)) << "the rectangle keeps the overlay's size";

  GameObject* nested = Box("Nested", root, {0, 0, 10, 10});
  auto* inner = nested->AddComponent<Canvas>();
  EXPECT_EQ(inner->eventCamera(), camera) << "a nested canvas is seen through its root's camera";
  inner->set_renderMode(CanvasRenderMode::ScreenSpaceOverlay);
  EXPECT_EQ(inner->eventCamera(), camera) << "whatever its own mode";

  // The camera stays set on the canvas and is only passed over while it is inside, which is why
  // moving it out below brings it back without another set_camera.
  camera->transform()->SetParent(root->transform());
  EXPECT_EQ(canvas->eventCamera(), nullptr) << "a camera the canvas carries cannot place it";
  camera->transform()->SetParent(nullptr);
  EXPECT_EQ(canvas->eventCamera(), camera);

  DestroyImmediate(camera->gameObject());
  EXPECT_EQ(canvas->eventCamera(), nullptr) << "a destroyed camera leaves an overlay";
  // The answer above changes at once, but the rectangle still has its placement in front of the
  // camera. This frame puts it back at the origin with a scale of 1.
  Frame();
  EXPECT_EQ(rect->localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(rect->localScale(), Vector3(1, 1, 1));
}

// The transform's changed flag is the probe. Placement writes only values that differ, so the
// slightest rounding difference between a computed pose and the stored one would set the flag in a
// still frame.
TEST_F(CameraCanvasTest, AStillCameraLeavesItsCanvasUntouchedFrameAfterFrame) {
  GameObject* holder = GameObject::CreateUI("Holder");  // a rectangle parent with its pivot at the centre
  RectOf(holder)->set_sizeDelta({300, 200});
  RectOf(holder)->set_pivot({0.5f, 0.5f});
  holder->transform()->set_position({3.7f, -11.3f, 5.1f});
  struct Case {
    const char* what;
    Transform* parent;
  };
  const Case cases[] = {{"a root of the scene", nullptr}, {"under a rectangle", holder->transform()}};
  SeeThroughCamera();
  for (const Case& c : cases) {
    root->transform()->SetParent(c.parent);
    // The first frame settles the canvas under its new parent. Clearing the flag after it leaves
    // the next two frames as the ones being judged.
    Frame();
    root->transform()->set_hasChanged(false);
    Frame();
    Frame();
    EXPECT_FALSE(root->transform()->hasChanged()) << c.what << ": nothing moved, nothing is told";
    // The counterpart of the check above: it shows that the flag does get set when there is
    // something to follow.
    camera->transform()->set_position(camera->transform()->position() + Vector3(1, 2, 3));
    Frame();
    EXPECT_TRUE(root->transform()->hasChanged()) << c.what << ": the canvas follows its camera";
  }
}

// The camera and the canvas are both below the copied object, so the canvas's reference has to be
// redirected to the camera inside the copy, while the original keeps its own.
TEST_F(CameraCanvasTest, ACopiedSceneSeesItsCanvasThroughTheCopiedCamera) {
  GameObject* scene = GameObject::Create("Scene");
  camera->transform()->SetParent(scene->transform());
  root->transform()->SetParent(scene->transform());
  SeeThroughCamera();
  Result<GameObject*> copied = CopyTree(*scene);
  ASSERT_TRUE(copied.ok()) << copied.error();
  // The copies are looked up by name, so this depends on the names UIRoot and UICamera.
  auto* copiedCanvas = (*copied)->transform()->Find("UIRoot")->gameObject()->GetComponent<Canvas>();
  auto* copiedCamera = (*copied)->transform()->Find("UICamera")->gameObject()->GetComponent<Camera>();
  EXPECT_EQ(copiedCanvas->camera(), copiedCamera);
  EXPECT_EQ(canvas->camera(), camera);
}

TEST_F(CameraCanvasTest, PixelPerfectCameraCanvasesSnapToWholePixelsOnTheScreen) {
  SeeThroughCamera();
  canvas->set_pixelPerfect(true);
  GameObject* box = Box("Box", root, {10.3f, 20.6f, 10, 10});
  Frame();
  // On the screen the point is at (10.4, 20.6), which rounds to (10, 21). In the box's own space
  // the result is therefore about (-0.3, 0.4), and converting it back must give whole pixels.
  const Vector2 snapped = canvas->PixelAdjustPoint({0.1f, 0}, *box->transform());
  const Vector2 screen = LocalPointToScreenPoint(*RectOf(box), snapped, camera);
  EXPECT_NEAR(screen.x, 10, 0.01f);  // 10.3 + 0.1 lands on pixel 10
  EXPECT_NEAR(screen.y, 21, 0.01f);
}

// Follows one camera through clicking, the pointer record and a raycast, then switches to the
// overlay to see it disappear from the record.
TEST_F(CameraCanvasTest, PointerEventsHitThroughTheCameraAndTheRecordCarriesIt) {
  SeeThroughCamera();
  // The button covers x 100 to 300, so a click at 150 hits it and one at 320 misses.
  GameObject* go = Box("Ok", root, {100, 100, 200, 80});
  go->AddComponent<Image>();
  auto* button = go->AddComponent<Button>();
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  GameObject* nested = Box("Nested", root, {600, 300, 200, 200});
  nested->AddComponent<Canvas>();
  GameObject* inner = Box("Inner", nested, {0, 0, 50, 50});
  inner->AddComponent<Image>();
  Frame();

  Click(150, 120);
  EXPECT_EQ(clicks, 1);
  // Fetched once and read again after the last click, so the test relies on the pointer keeping
  // the same record between clicks.
  const PointerEventData* record = ui.events().PointerData(kMousePointer);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pressEventCamera.Get(), camera);
  EXPECT_EQ(record->enterEventCamera.Get(), camera);
  EXPECT_EQ(record->pressRaycast.camera.Get(), camera);
  Click(320, 120);
  EXPECT_EQ(clicks, 1) << "beside the button";

  // The point is 10 pixels inside Inner. The nested canvas has no camera set on itself, so the one
  // in the hit must come from the root, and the Nested box has no image, which leaves a single
  // hit.
  const std::vector<RaycastHit> hits = ui.events().RaycastAll({610, 310});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].gameObject.Get(), inner);
  EXPECT_EQ(hits[0].camera.Get(), camera);

  // The camera remains set, so the mode alone must take it out of use.
  canvas->set_renderMode(CanvasRenderMode::ScreenSpaceOverlay);
  Click(150, 120);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(record->pressEventCamera.Get(), nullptr) << "overlay canvases have no camera";
}

TEST_F(CameraCanvasTest, WidgetsReadThePointerThroughThePressCamera) {
  SeeThroughCamera();
  camera->set_fieldOfView(35);
  GameObject* go = Box("Volume", root, {100, 100, 400, 40});
  go->AddComponent<Image>();
  auto* slider = go->AddComponent<Slider>();
  slider->set_maxValue(100);
  Frame();
  // The slider starts at x 100 and is 400 wide: (400 - 100) / 400 = 0.75, times the maximum of 100
  // gives 75.
  Click(400, 120);  // three quarters along
  EXPECT_NEAR(slider->value(), 75, 0.01f);
}

TEST_F(CameraCanvasTest, ScreenPointsConvertThroughTheCameraAndMissPlanesTheyCannotMeet) {
  SeeThroughCamera();
  GameObject* go = Box("Panel", root, {200, 100, 300, 200});
  Frame();
  RectTransform* rect = RectOf(go);
  Vector2 local;
  // The panel's corner is at (200, 100), so the local point is (260 - 200, 150 - 100) = (60, 50).
  // The way back must return the same pixel.
  ASSERT_TRUE(ScreenPointToLocalPoint(*rect, {260, 150}, camera, local));
  EXPECT_NEAR(local.x, 60, 0.01f);
  EXPECT_NEAR(local.y, 50, 0.01f);
  const Vector2 back = LocalPointToScreenPoint(*rect, local, camera);
  EXPECT_NEAR(back.x, 260, 0.01f);
  EXPECT_NEAR(back.y, 150, 0.01f);
  EXPECT_TRUE(RectangleContainsScreenPoint(*rect, {260, 150}, camera));
  EXPECT_FALSE(RectangleContainsScreenPoint(*rect, {150, 150}, camera));

  struct Miss {
    const char* what;
    bool orthographic;  // (a perspective camera's rays fan out: only some are parallel to a plane)
    Vector3 localEuler;
    Vector3 localPosition;
  };
  // The canvas's units are pixels at the plane 100 units ahead: -1e6 pixels of depth is behind.
  const Miss misses[] = {
      {"edge-on to an orthographic camera", true, {0, 90, 0}, {200, 100, 0}},
      {"its plane behind the camera", false, {0, 0, 0}, {200, 100, -1e6f}},
      {"its plane behind an orthographic camera", true, {0, 0, 0}, {200, 100, -1e6f}},
  };
  for (const Miss& m : misses) {
    camera->set_orthographic(m.orthographic);
    // Places the canvas for the new projection before the panel is moved. Without it the panel
    // would hang from a canvas still scaled for the previous one.
    Frame();
    rect->set_localEulerAngles(m.localEuler);
    rect->set_localPosition(m.localPosition);
    // A marker that no successful conversion would leave in place: a miss must return false and
    // not touch the output.
    local = {-1, -1};
    EXPECT_FALSE(ScreenPointToLocalPoint(*rect, {260, 150}, camera, local)) << m.what;
    EXPECT_EQ(local, Vector2(-1, -1)) << m.what;
  }
}

// Two cameras take part: the scene's turns the world point into a screen pixel, and the canvas's
// turns that pixel into a point on the panel.
TEST_F(CameraCanvasTest, AWorldPointSeenByASceneCameraLandsOnTheCameraCanvas) {
  SeeThroughCamera();
  GameObject* panel = Box("Markers", root, {0, 0, 1280, 720});
  GameObject* eye = GameObject::Create("SceneCamera");
  eye->transform()->set_position({0, 40, -60});
  eye->transform()->set_eulerAngles({30, 0, 0});
  auto* scene = eye->AddComponent<Camera>();
  Frame();

  const Vector3 world(12, 0, 25);
  Vector2 local;
  ASSERT_TRUE(WorldPointToLocalPoint(*scene, camera, world, *RectOf(panel), local));
  // Taken back to the screen through the canvas's camera, the point must land on the pixel where
  // the scene camera sees it.
  const Vector2 onScreen = LocalPointToScreenPoint(*RectOf(panel), local, camera);
  const Vector3 expected = scene->WorldToScreenPoint(world);
  EXPECT_NEAR(onScreen.x, expected.x, 0.05f);
  EXPECT_NEAR(onScreen.y, expected.y, 0.05f);

  local = {-1, -1};
  // The camera is at z -60 and looks towards +z, tilted down by 30 degrees. This point is 40 units
  // back, a depth of about -40 × cos 30 = -34.6.
  EXPECT_FALSE(WorldPointToLocalPoint(*scene, camera, {0, 40, -100}, *RectOf(panel), local))
      << "a point behind the scene camera has no place on the screen";
  EXPECT_EQ(local, Vector2(-1, -1));
}

}  // namespace
}  // namespace kingdoms
