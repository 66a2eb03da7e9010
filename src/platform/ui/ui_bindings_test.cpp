// What scripts see of the UI: widgets got and added by name, their events as native events with
// Lua listeners, values, and the pointer-over-UI question.
#include "platform/ui/ui_bindings.h"

#include <gtest/gtest.h>

#include "platform/assets/asset_type_bindings.h"
#include "platform/core/rect_transform.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/lua/lua_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_lua_test_support.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

// Gives each test a canvas object that scripts find as "UIRoot" and one box under it, "Ok". Input
// is queued first and takes effect when the player steps a frame.
class UiBindingsTest : public testing::LuaUiTest {
 protected:
  UiBindingsTest() {
    // The box covers x 0..100 and y 0..50 on the screen, so a click at (10, 10) lands on it. Its
    // Image is the graphic that the pointer can hit.
    GameObject* ok = testing::PlaceBox("Ok", root, {0, 0, 100, 50});
    ok->AddComponent<Image>();
    player.Step(0.016);
  }
  // Press and release are queued at the same point and handled in one step, so the listeners have
  // run by the time this returns.
  void ClickAt(float x, float y) {
    Input::PushPointer({PointerPhase::Down, x, y, kMousePointer});
    Input::PushPointer({PointerPhase::Up, x, y, kMousePointer});
    player.Step(0.016);
  }
};

TEST_F(UiBindingsTest, ScriptsAddAButtonListenToItsClicksAndRemoveThem) {
  Run(R"(
    local go = Native.GameObject.Find("Ok")
    button = go:AddComponent("Button")
    clicks = 0
    onClick = function() clicks = clicks + 1 end
    button.onClick:Add(onClick)
    button.onClick:Add(function() error("a failing listener") end)
    button.onClick:Add(function() clicks = clicks + 10 end)
  )");
  // The first listener adds 1 and the third adds 10; the second raises an error between them. A
  // total of 11 therefore needs both to run in spite of it.
  ClickAt(10, 10);
  EXPECT_EQ(Eval<int64_t>("clicks"), 11) << "the failing listener is logged and the others run";
  // Remove needs the same function value that Add received, which is why the script keeps onClick
  // in a global. The listener that adds 10 is still attached, so only interactable = false can
  // keep the count at 11.
  Run("button.onClick:Remove(onClick); button.interactable = false");
  ClickAt(10, 10);
  EXPECT_EQ(Eval<int64_t>("clicks"), 11);
  // The button is interactable again, so an unchanged count now proves that the listeners are gone
  // rather than blocked.
  Run("button.interactable = true; button:RemoveAllListeners()");
  ClickAt(10, 10);
  EXPECT_EQ(Eval<int64_t>("clicks"), 11);
  EXPECT_EQ(Eval<int64_t>("button.onClick.Count"), 0);
}

TEST_F(UiBindingsTest, ScriptsReadAndWriteWidgetValues) {
  Run(R"(
    local go = Native.GameObject.Find("Ok")
    image = go:GetComponent("Image")
    image.alpha = 0.25
    slider = go:AddComponent("Slider")
    slider.maxValue = 100
    seen = {}
    slider.onValueChanged:Add(function(v) seen[#seen + 1] = v end)
    slider.value = 150
    field = go:AddComponent("InputField")
    field.characterLimit = 3
    field.text = "abcdef"
    local list = Native.GameObject.Find("UIRoot"):AddComponent("Dropdown")
    list:AddOptions({"魏", "蜀"})
    list:AddOptions({"吴"})
    list.value = 5
    chosen = list.value
  )");
  // Two AddOptions calls give three options with indexes 0..2, so the assigned 5 ends at the last
  // one, 2.
  EXPECT_EQ(Eval<int64_t>("chosen"), 2);
  EXPECT_NEAR(*Eval<double>("image.alpha"), 0.25, 1e-6);
  EXPECT_EQ(Eval<double>("slider.value"), 100);
  // The listener receives the value after it was held to the range, 100, not the assigned 150.
  EXPECT_EQ(Eval<double>("seen[1]"), 100);
  EXPECT_EQ(Eval<std::string>("field.text"), "abc");
  Run(R"(
    label = Native.GameObject.Find("UIRoot"):AddComponent("Text")
    label.text = "SDK登录"
    label.horizontalOverflow = 1
    label.alignment = 7
  )");
  EXPECT_EQ(Eval<std::string>("label.text"), "SDK登录");
  EXPECT_EQ(Eval<int64_t>("label.horizontalOverflow"), 1);
  EXPECT_EQ(Eval<int64_t>("label.alignment"), 7);
  EXPECT_EQ(Eval<double>("label.preferredWidth"), 0) << "no font yet";
  EXPECT_EQ(Eval<bool>("Native.EventSystem.IsPointerOverUI()"), false);
  Input::PushPointer({PointerPhase::Move, 10, 10, kMousePointer});
  player.Step(0.016);
  EXPECT_EQ(Eval<bool>("Native.EventSystem.IsPointerOverUI()"), true);
  // The mouse is over the box, but pointer 0 is a different pointer that has sent no input.
  EXPECT_EQ(Eval<bool>("Native.EventSystem.IsPointerOverUI(0)"), false);
  EXPECT_EQ(Eval<bool>("Native.GameObject.Find('UIRoot'):GetComponent('Canvas').isRootCanvas"), true);
  Run(R"(
    local rect = Native.GameObject.Find("Ok").transform
    ok, local_point = Native.ScreenPoints.ScreenPointToLocalPoint(rect, {x = 30, y = 20})
  )");
  EXPECT_EQ(Eval<bool>("ok"), true);
  EXPECT_EQ(Eval<double>("local_point.x"), 30);
  // x = 300 is beyond the box's right edge at 100.
  EXPECT_EQ(Eval<bool>("Native.ScreenPoints.RectangleContainsScreenPoint(Native.GameObject.Find('Ok').transform, {x = 300, y = 20})"), false);
}

TEST_F(UiBindingsTest, ACopiedButtonKeepsItsSettingsButNotTheOriginalsListeners) {
  Run(R"(
    local ok = Native.GameObject.Find("Ok")
    original = ok:AddComponent("Button")
    original.interactable = true
    calls = {}
    original.onClick:Add(function() calls[#calls + 1] = "original" end)
    copy = ok:Copy(ok.transform.parent)
    copy.transform.anchoredPosition = {x = 200, y = 0}
    copyButton = copy:GetComponent("Button")
    copyButton.onClick:Add(function() calls[#calls + 1] = "copy" end)
  )");
  // Lets a frame pass so that the copy is in place at x = 200 before it is clicked.
  player.Step(0.016);
  ClickAt(210, 10);
  ClickAt(10, 10);
  // The click at x = 210 hits the copy and the one at x = 10 the original. Had the listener been
  // copied too, the first click would also have logged "original".
  EXPECT_EQ(Eval<std::string>("table.concat(calls, ',')"), "copy,original");
  EXPECT_EQ(Eval<int64_t>("copyButton.onClick.Count"), 1);
}

TEST_F(UiBindingsTest, ScriptsOpenADropDownAndAClickOnAnItemChoosesIt) {
  Run(R"(
    local GO = Native.GameObject
    local function box(name, parent, x, y, w, h)
      local go = GO.CreateUI(name)
      go.transform:SetParent(parent.transform, false)
      local r = go.transform
      r.anchorMin = {x = 0, y = 0}; r.anchorMax = {x = 0, y = 0}; r.pivot = {x = 0, y = 0}
      r.sizeDelta = {x = w, y = h}; r.anchoredPosition = {x = x, y = y}
      return go
    end
    local servers = box("Servers", GO.Find("UIRoot"), 300, 400, 200, 40)
    servers:AddComponent("Image")
    local list = box("List", servers, 0, -60, 200, 60)
    list:AddComponent("Image")
    local item = box("Item", list, 0, 30, 200, 30)
    item:AddComponent("Image")
    dropdown = servers:AddComponent("Dropdown")
    dropdown.template = list
    dropdown.itemTemplate = item
    local label = box("Label", item, 0, 0, 200, 30):AddComponent("Text")
    dropdown:SetItemText(label)
    dropdown:AddOptions({"魏", "蜀"})
    chosen = {}
    dropdown.onValueChanged:Add(function(v) chosen[#chosen + 1] = v end)
  )");
  player.Step(0.016);
  // Servers covers x 300..500 and y 400..440, so this click opens the list.
  ClickAt(310, 410);
  EXPECT_EQ(Eval<bool>("dropdown.isExpanded"), true);
  EXPECT_EQ(Eval<std::string>("Native.GameObject.Find('Servers/List/Item 1/Label'):GetComponent('Text').text"), "蜀");
  // All pivots are at the lower left. The list starts at y = 400 - 60 = 340 and the template item
  // at 340 + 30 = 370. The second item lies one height of 30 lower, at 340..370, so y = 345
  // chooses index 1.
  ClickAt(310, 345);
  EXPECT_EQ(Eval<int64_t>("dropdown.value"), 1);
  EXPECT_EQ(Eval<int64_t>("chosen[1]"), 1);
  EXPECT_EQ(Eval<bool>("dropdown.isExpanded"), false);
}

}  // namespace
}  // namespace kingdoms
