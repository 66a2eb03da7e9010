// What scripts see of the camera: added by name, its view set and read, conversions both ways.
#include "platform/lua/camera_bindings.h"

#include <gtest/gtest.h>

#include "platform/core/camera.h"
#include "platform/device/screen.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms {
namespace {

// Fixes the screen at 1280 by 720 so the expected pixels can be worked out by hand. The size is
// static state, so it is reset for the tests that follow.
class CameraBindingsTest : public testing::LuaTest {
 protected:
  CameraBindingsTest() { Screen::SetSize(1280, 720); }
  ~CameraBindingsTest() override { Screen::Reset(); }
};

TEST_F(CameraBindingsTest, ScriptsAddACameraSetItsViewAndConvertPoints) {
  Run(R"(
    local go = Native.GameObject.Create("Eye")
    go.transform.position = {x = 10, y = 0, z = -5}
    cam = go:AddComponent("Camera")
    cam.orthographic = true
    cam.orthographicSize = 4
    cam.nearClipPlane = 1
    screen = cam:WorldToScreenPoint({x = 10, y = 4, z = 20})
    world = cam:ScreenToWorldPoint({x = 640, y = 0, z = 3})
    viewport = cam:WorldToViewportPoint({x = 10, y = 0, z = 1})
    origin, direction = cam:ScreenPointToRay({x = 640, y = 360})
    cam.orthographic = false
    cam.fieldOfView = 1000
  )");
  EXPECT_EQ(Eval<int64_t>("cam.pixelWidth"), 1280);
  EXPECT_NEAR(*Eval<double>("cam.aspect"), 1280.0 / 720, 1e-6);
  // The point shares the camera's x of 10, so it lands mid-screen: 1280 / 2 = 640.
  EXPECT_NEAR(*Eval<double>("screen.x"), 640, 1e-3);
  EXPECT_NEAR(*Eval<double>("screen.y"), 720, 1e-3) << "the top edge of an 8-unit-high view";
  // Depth is measured from the camera at z = -5: 20 - (-5) = 25.
  EXPECT_NEAR(*Eval<double>("screen.z"), 25, 1e-3);
  // Screen y = 0 is the bottom edge, 4 units (the orthographic size) below the camera.
  EXPECT_NEAR(*Eval<double>("world.y"), -4, 1e-3);
  // Three units in front of the camera: -5 + 3 = -2.
  EXPECT_NEAR(*Eval<double>("world.z"), -2, 1e-3);
  EXPECT_NEAR(*Eval<double>("viewport.x"), 0.5, 1e-6);
  EXPECT_NEAR(*Eval<double>("viewport.y"), 0.5, 1e-6);
  // The near plane is 1 unit ahead: -5 + 1 = -4.
  EXPECT_NEAR(*Eval<double>("origin.z"), -4, 1e-3) << "rays start on the near plane";
  EXPECT_NEAR(*Eval<double>("direction.z"), 1, 1e-6);
  // The script asked for 1000, which the setter limits to the maximum.
  EXPECT_NEAR(*Eval<double>("cam.fieldOfView"), Camera::kMaxFieldOfView, 1e-3);
  EXPECT_EQ(Eval<bool>("cam.gameObject:GetComponent('Camera') == cam"), true);
}

}  // namespace
}  // namespace kingdoms
