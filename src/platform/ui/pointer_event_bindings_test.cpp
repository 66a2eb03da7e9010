// What scripts see of pointer events: the record handed to event-trigger entries, its fields
// while a press, drag and release go on, its cameras on a camera canvas, a kept record going
// stale with its event system, and records made outside the event system reaching scripts as
// copies. Scripts, the bindings and the event system are all real.
#include "platform/ui/pointer_event_bindings.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/assets/asset_type_bindings.h"
#include "platform/core/camera.h"
#include "platform/core/rect_transform.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/lua/lua_test_support.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_bindings.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_lua_test_support.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

// Puts one box named Pad, at (100, 100) and 200 wide by 100 high, under the UI root. The tests
// press inside it and read the results back through Lua globals.
class PointerEventBindingsTest : public testing::LuaUiTest {
 protected:
  // The Image gives Pad a graphic for pointer raycasts to hit. One frame runs before a test pushes
  // its first pointer event.
  PointerEventBindingsTest() {
    GameObject* pad = testing::PlaceBox("Pad", root, {100, 100, 200, 100});
    pad->AddComponent<Image>();
    player.Step(0.016);
  }

  // Stands for the mouse, whose pointer id is -1 in the scripts below. Several pushes before one
  // Frame are delivered in order within that frame.
  void Push(PointerPhase phase, float x, float y) { Input::PushPointer({phase, x, y, kMousePointer}); }
  void Frame() { player.Step(0.016); }

};

// Entries note what the record says when they run (the record changes as the pointer moves).
constexpr const char* kRecordingTrigger = R"(
  trigger = Native.GameObject.Find("Pad"):AddComponent("EventTrigger")
  seen = {}
  records = {}
  local function note(name)
    return function(e)
      records[#records + 1] = e or false
      if e == nil then seen[#seen + 1] = {name = name} return end
      seen[#seen + 1] = {
        name = name, x = e.position.x, y = e.position.y, dx = e.delta.x, px = e.pressPosition.x,
        id = e.pointerId, button = e.button, clicks = e.clickCount, dragging = e.dragging,
        hit = e.currentRaycast.gameObject and e.currentRaycast.gameObject.name,
        pressHit = e.pressRaycast.gameObject and e.pressRaycast.gameObject.name,
        press = e.pointerPress and e.pointerPress.name, drag = e.pointerDrag and e.pointerDrag.name,
        enter = e.pointerEnter and e.pointerEnter.name, pressCamera = e.pressEventCamera,
        enterCamera = e.enterEventCamera,
      }
    end
  end
  for _, kind in ipairs({"PointerDown", "BeginDrag", "Drag", "EndDrag", "PointerUp", "Select"}) do
    trigger:AddEntry(Native.UiEventKind[kind], note(kind))
  end
)";

// Fits a press, a drag and a release into one frame and checks what the record said at each entry.
// The values are noted while the entries run, since afterwards the shared record holds only its
// last state.
TEST_F(PointerEventBindingsTest, EntriesGetTheRecordWithItsFieldsAsThePointerPressesDragsAndLifts) {
  Run(kRecordingTrigger);
  // Pad spans x from 100 to 300 and y from 100 to 200, so all these points lie on it and the
  // expected hit stays Pad.
  Push(PointerPhase::Down, 120, 130);
  Push(PointerPhase::Move, 150, 130);  // past the drag threshold
  Push(PointerPhase::Up, 150, 130);
  Frame();

  struct Expected {
    const char* name;
    double x;
    double dx;
    bool dragging;
    int64_t clicks;  // counted once the press has been delivered
    const char* drag;  // found once the press has been delivered
  };
  // The move from 120 to 150 gives BeginDrag and the first Drag the same delta of 30. BeginDrag
  // still sees dragging as false, because the flag is set after it. The release happens where the
  // pointer already was, so the second Drag has delta 0, and PointerUp comes before EndDrag with
  // dragging still true.
  const Expected expected[] = {
      {"Select", 0, 0, false, 0, nullptr},
      {"PointerDown", 120, 0, false, 0, nullptr},
      {"BeginDrag", 150, 30, false, 1, "Pad"},
      {"Drag", 150, 30, true, 1, "Pad"},
      {"Drag", 150, 0, true, 1, "Pad"},  // the release drags to where the pointer lifted, then lets go
      {"PointerUp", 150, 0, true, 1, "Pad"},
      {"EndDrag", 150, 0, true, 1, "Pad"},
  };
  // Joins the names into one string, so that a wrong count prints the sequence that really ran.
  Run("names = {} for i, s in ipairs(seen) do names[i] = s.name end names = table.concat(names, ' ')");
  // This has to stop the test on failure, since the loop below indexes seen by the expected rows.
  ASSERT_EQ(Eval<int64_t>("#seen"), static_cast<int64_t>(std::size(expected))) << *Eval<std::string>("names");
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    // Lua arrays start at 1, so row i is element i + 1.
    const std::string at = "seen[" + std::to_string(i + 1) + "]";
    EXPECT_EQ(Eval<std::string>(at + ".name"), e.name);
    if (std::string(e.name) == "Select") {
      // The trigger script stores false in place of nil: assigning nil would add no element, and
      // the later records would no longer line up with seen.
      EXPECT_EQ(Eval<bool>("records[" + std::to_string(i + 1) + "] == false"), true) << "select gets no record";
      continue;
    }
    EXPECT_EQ(Eval<double>(at + ".x"), e.x) << e.name;
    EXPECT_EQ(Eval<double>(at + ".y"), 130) << e.name;
    EXPECT_EQ(Eval<double>(at + ".dx"), e.dx) << e.name;
    // The press position stays at 120 while the current position moves on to 150.
    EXPECT_EQ(Eval<double>(at + ".px"), 120) << e.name;
    EXPECT_EQ(Eval<bool>(at + ".dragging"), e.dragging) << e.name;
    EXPECT_EQ(Eval<bool>(at + ".id == Native.EventSystem.mousePointer"), true) << e.name;
    EXPECT_EQ(Eval<int64_t>(at + ".button"), 0) << e.name;
    EXPECT_EQ(Eval<int64_t>(at + ".clicks"), e.clicks) << e.name;
    EXPECT_EQ(Eval<std::string>(at + ".hit"), "Pad") << e.name;
    EXPECT_EQ(Eval<std::string>(at + ".pressHit"), "Pad") << e.name;
    EXPECT_EQ(Eval<std::string>(at + ".enter"), "Pad") << e.name;
    if (e.drag != nullptr) {
      EXPECT_EQ(Eval<std::string>(at + ".drag"), e.drag) << e.name;
    } else {
      EXPECT_EQ(Eval<bool>(at + ".drag == nil"), true) << e.name;
    }
    EXPECT_EQ(Eval<bool>(at + ".pressCamera == nil and " + at + ".enterCamera == nil"), true)
        << "an overlay canvas has no camera";
  }
  // Element 2 is the press and element 4 the first drag. The rawequal function ignores
  // metamethods, so this shows one and the same Lua value, not two handles that compare equal.
  EXPECT_EQ(Eval<bool>("rawequal(records[2], records[4]) and rawequal(records[2], Native.EventSystem.PointerData(-1))"),
            true)
      << "the same record is the same value every time";
  EXPECT_EQ(Eval<bool>("Native.EventSystem.PointerData(0) == nil"), true) << "no finger was seen";
  // The record is pooled and was passed by pointer, so the write must show up on the C++ side.
  Run("records[2].used = true");
  EXPECT_TRUE(ui->events().PointerData(kMousePointer)->used);
}

// Switches the root canvas to a camera and checks that the record names that camera, and that a
// script can use it to turn the pointer position into a point of the box.
TEST_F(PointerEventBindingsTest, OnACameraCanvasTheRecordCarriesTheCameraThatConvertsItsPoints) {
  Run(kRecordingTrigger);
  // The camera is moved off the origin and turned by 25 degrees, so the canvas plane no longer
  // lines up with screen pixels. A conversion that ignored the camera would then give a wrong
  // answer instead of passing by luck.
  Run(R"(
    local eye = Native.GameObject.Create("UICamera")
    eye.transform.position = {x = 40, y = -10, z = 30}
    eye.transform.eulerAngles = {x = 0, y = 25, z = 0}
    cam = eye:AddComponent("Camera")
    canvas = Native.GameObject.Find("UIRoot"):GetComponent("Canvas")
    canvas.renderMode = 1
    canvas.camera = cam
    canvas.planeDistance = 30
  )");
  EXPECT_EQ(Eval<bool>("canvas.eventCamera == cam and canvas.camera == cam"), true);
  EXPECT_EQ(Eval<double>("canvas.planeDistance"), 30);
  // One frame runs with the camera in place before the press is pushed.
  Frame();
  Push(PointerPhase::Down, 160, 120);
  Frame();
  EXPECT_EQ(Eval<std::string>("seen[#seen].name"), "PointerDown");
  EXPECT_EQ(Eval<bool>("seen[#seen].pressCamera == cam and seen[#seen].enterCamera == cam"), true);
  EXPECT_EQ(Eval<bool>("records[#records].currentRaycast.camera == cam"), true);
  Run(R"(
    local e = records[#records]
    ok, local_point = Native.ScreenPoints.ScreenPointToLocalPointInRectangle(
        Native.GameObject.Find("Pad").transform, e.position, e.pressEventCamera)
    straight_ok = Native.ScreenPoints.RectangleContainsScreenPoint(Native.GameObject.Find("Pad").transform, e.position)
    through_ok = Native.ScreenPoints.RectangleContainsScreenPoint(Native.GameObject.Find("Pad").transform, e.position,
                                                                  e.pressEventCamera)
  )");
  EXPECT_EQ(Eval<bool>("ok"), true);
  // The press at (160, 120) less the box's lower left corner at (100, 100) gives (60, 20), the
  // same as on an overlay canvas. The tolerance covers rounding in the ray and plane arithmetic.
  EXPECT_NEAR(*Eval<double>("local_point.x"), 60, 0.01);
  EXPECT_NEAR(*Eval<double>("local_point.y"), 20, 0.01);
  EXPECT_EQ(Eval<bool>("straight_ok"), false) << "seen straight on, the camera canvas is elsewhere";
  EXPECT_EQ(Eval<bool>("through_ok"), true);

  // The render mode is still 1 here, so this shows that the mode alone does not supply an event
  // camera.
  Run("canvas.camera = nil");
  EXPECT_EQ(Eval<bool>("canvas.eventCamera == nil"), true);
  Run("canvas.renderMode = 7");
  EXPECT_EQ(Eval<int64_t>("canvas.renderMode"), 1) << "an unknown mode changes nothing";
}

// Keeps a record and one of its hits in Lua, destroys the event system and then makes a new one,
// checking the old handle after each step.
TEST_F(PointerEventBindingsTest, AKeptRecordGoesStaleWithItsEventSystemAndRaisesInsteadOfReading) {
  Run(kRecordingTrigger);
  Push(PointerPhase::Down, 120, 130);
  Frame();
  Run("kept = records[#records]; keptHit = kept.currentRaycast");
  EXPECT_EQ(Eval<bool>("Native.IsNull(kept)"), false);

  // Ending the event system gives its record back to the pool, which raises the record's
  // generation and so makes the script's handle stale.
  ui.reset();
  EXPECT_EQ(Eval<bool>("Native.IsNull(kept)"), true);
  // Covers a plain read, a write and a read of an object field, since each goes through a
  // different accessor.
  for (const char* use : {"return kept.position", "kept.used = true", "return kept.pointerPress"}) {
    EXPECT_NE(RunError(use).find("PointerEventData used after it was disposed"), std::string::npos) << use;
  }
  EXPECT_EQ(Eval<std::string>("keptHit.gameObject.name"), "Pad") << "a hit read earlier is a copy of its own";

  // A new event system may reuse the record's memory: the old handle stays stale.
  ui = std::make_unique<UiSystem>(player);
  // A move without a press is enough for the new system to have a record for the mouse.
  Push(PointerPhase::Move, 10, 10);
  Frame();
  // The pool may hand out the same memory again, so the address cannot tell old from new. The
  // generation does, and the new handle must be a separate Lua value.
  EXPECT_EQ(Eval<bool>("Native.IsNull(kept) and not rawequal(kept, Native.EventSystem.PointerData(-1))"), true);
  EXPECT_EQ(Eval<double>("Native.EventSystem.PointerData(-1).position.x"), 10);
}

// Calls a trigger entry from C++ with a record on the stack, then checks that AddEntry refuses bad
// arguments and that ClearEntries silences the trigger.
TEST_F(PointerEventBindingsTest, ARecordFromOutsideTheEventSystemReachesScriptsAsACopy) {
  Run(kRecordingTrigger);
  auto* trigger = GameObject::Find("Pad")->GetComponent<EventTrigger>();
  {
    PointerEventData local;
    local.position = {7, 8};
    // The Drag entry runs inside this call, while the local record is still alive.
    trigger->OnDrag(local);
  }  // the record is gone; the script's copy is not
  EXPECT_EQ(Eval<double>("records[#records].position.x"), 7);
  EXPECT_EQ(Eval<bool>("Native.IsNull(records[#records])"), false);

  // The number 99 is above the last kind. The next call has a valid kind but passes a number where
  // a function is needed, so the two calls cover both halves of the check.
  Run("trigger:AddEntry(99, function() end)");
  Run("trigger:AddEntry(Native.UiEventKind.Drag, 5)");
  EXPECT_EQ(errors.size(), 2u) << "each refused entry is logged";
  // Emptying seen as well means that anything counted after the next press came from an entry that
  // survived.
  Run("trigger:ClearEntries(); seen = {}");
  Push(PointerPhase::Down, 120, 130);
  Frame();
  EXPECT_EQ(Eval<int64_t>("#seen"), 0);
}

// Takes a point seen by a scene camera onto a canvas drawn through another camera, as a label that
// follows an object would need.
TEST_F(PointerEventBindingsTest, ScriptsPlaceAWorldPointOnACameraCanvas) {
  // The names ui_cam and scene_cam are globals because the later script is a chunk of its own and
  // cannot see this one's locals.
  Run(R"(
    local eye = Native.GameObject.Create("UICamera")
    ui_cam = eye:AddComponent("Camera")
    local canvas = Native.GameObject.Find("UIRoot"):GetComponent("Canvas")
    canvas.renderMode = 1
    canvas.camera = ui_cam
    local world_eye = Native.GameObject.Create("SceneCamera")
    world_eye.transform.position = {x = 0, y = 20, z = -50}
    scene_cam = world_eye:AddComponent("Camera")
  )");
  Frame();
  // The scene camera stands at z = -50 and looks along positive z. The point at z = 0 is therefore
  // 50 units in front of it, and the one at z = -80 is 30 units behind.
  Run(R"(
    local parent = Native.GameObject.Find("UIRoot").transform
    ok, p = Native.ScreenPoints.WorldPointToLocalPoint(scene_cam, ui_cam, {x = 5, y = 20, z = 0}, parent)
    behind_ok = Native.ScreenPoints.WorldPointToLocalPoint(scene_cam, ui_cam, {x = 0, y = 20, z = -80}, parent)
    screen = scene_cam:WorldToScreenPoint({x = 5, y = 20, z = 0})
  )");
  EXPECT_EQ(Eval<bool>("ok"), true);
  // The root canvas's local units are screen pixels (scale factor 1), from the bottom-left.
  EXPECT_NEAR(*Eval<double>("p.x"), *Eval<double>("screen.x"), 0.05);
  EXPECT_NEAR(*Eval<double>("p.y"), *Eval<double>("screen.y"), 0.05);
  // A point behind a perspective camera has no place on the screen, so the conversion reports
  // failure.
  EXPECT_EQ(Eval<bool>("behind_ok"), false);
}

}  // namespace
}  // namespace kingdoms
