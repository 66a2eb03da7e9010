// The engine surface driven from Lua against a real player.
#include "platform/lua/engine_bindings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/rect_transform.h"
#include "platform/core/transform.h"
#include "platform/device/application.h"
#include "platform/lua/component_types.h"
#include "platform/lua/exit_code.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;
using testing::LuaTest;

// A component with one plain field. It serves both the lookup tests and the copy test, where its
// presence makes CopyTree refuse the tree.
class Health : public Component {
 public:
  int points = 100;
};

class EngineBindingsTest : public LuaTest {
 protected:
  EngineBindingsTest() {
    // Two registrations are needed: the type table lets scripts name "Health" in AddComponent, and
    // the Lua class gives the result its points field.
    RegisterComponentType<Health>("Health");
    LuaClass<Health>(env, "Health").Base<Component>().Field<&Health::points>("points");
  }
  ~EngineBindingsTest() override {
    // The quit request and the exit code are process-wide, so a test that quits would otherwise
    // affect the ones after it.
    Application::ClearQuitRequest();
    ExitCode::Reset();
  }
};

TEST_F(EngineBindingsTest, ScriptsBuildFindAndMoveObjects) {
  Run("local GO = Native.GameObject\n"
      "root = GO.Create('UIRoot')\n"
      "local panel = GO.Create('Panel'); panel.transform:SetParent(root.transform, false)\n"
      "local title = GO.Create('Title'); title.transform.parent = panel.transform\n"
      "panel.transform.localPosition = {x = 10, y = 0, z = 0}\n"
      "title.transform.localPosition = {x = 1, y = 2, z = 3}\n"
      "root.transform.localScale = {x = 2, y = 2, z = 2}\n"
      "panel.layer = 5");
  GameObject* title = GameObject::Find("UIRoot/Panel/Title");
  ASSERT_NE(title, nullptr);
  // The root's scale of 2 applies to everything below it: x = 2 * (10 + 1) = 22, y = 2 * 2 = 4 and
  // z = 2 * 3 = 6.
  EXPECT_EQ(title->transform()->position(), Vector3(22, 4, 6));
  // A bare name also finds an object that is not at the root.
  EXPECT_EQ(GameObject::Find("Panel")->layer(), 5);
  // rawequal shows that two routes to one object give the same Lua value, not just two values that
  // compare equal.
  EXPECT_EQ(Eval<bool>("rawequal(Native.GameObject.Find('UIRoot/Panel/Title'), root.transform:Find('Panel/Title').gameObject)"), true);
  EXPECT_EQ(Eval<int>("root.transform.childCount"), 1);
  EXPECT_EQ(Eval<std::string>("root.transform:GetChild(0).gameObject.name"), "Panel");
  // The root has one child at index 0, so index 1 is out of range and gives nil instead of an
  // error.
  EXPECT_EQ(Eval<bool>("root.transform:GetChild(1) == nil"), true);
  EXPECT_EQ(Eval<double>("Native.GameObject.Find('Title').transform.position.x"), 22);
  EXPECT_EQ(Eval<bool>("Native.GameObject.Find('Nobody') == nil"), true);
}

TEST_F(EngineBindingsTest, DestroyedObjectsAreNullAndFailLoudly) {
  // Keeps the transform in a variable of its own, to check later that it becomes null together
  // with its object.
  Run("go = Native.GameObject.Create('Doomed'); t = go.transform; Native.GameObject.Destroy(go)");
  EXPECT_EQ(Eval<bool>("go:IsNull()"), false);  // deferred to the end of the frame
  // Finishing a frame carries out the pending destruction.
  player.Step(0.016);
  EXPECT_EQ(Eval<bool>("go:IsNull()"), true);
  // IsNull accepts plain nil as well as a destroyed object, so scripts need one check for both.
  EXPECT_EQ(Eval<bool>("Native.IsNull(go) and Native.IsNull(t) and Native.IsNull(nil)"), true);
  EXPECT_EQ(Eval<bool>("Native.IsNull(Native.GameObject.Create('Alive'))"), false);
  // The Lua value outlives the native object. Calling a method, reading or writing a property, or
  // passing it as an argument must each raise an error that names the class.
  EXPECT_THAT(RunError("go:SetActive(true)"), HasSubstr("GameObject used after it was destroyed"));
  EXPECT_THAT(RunError("return go.name"), HasSubstr("GameObject used after it was destroyed"));
  EXPECT_THAT(RunError("t.localPosition = {x = 1, y = 1}"), HasSubstr("Transform used after it was destroyed"));
  EXPECT_THAT(RunError("Native.GameObject.Destroy(go)"), HasSubstr("GameObject used after it was destroyed"));
  // tostring is the exception: it still works, so a destroyed object can be logged.
  EXPECT_EQ(Eval<std::string>("tostring(go)"), "GameObject (destroyed)");

  Run("now = Native.GameObject.Create('Now'); Native.GameObject.DestroyImmediate(now)");
  // No frame is stepped here, since DestroyImmediate does not wait for the end of one.
  EXPECT_EQ(Eval<bool>("now:IsNull()"), true);
}

TEST_F(EngineBindingsTest, ActivityAndComponentsByTypeName) {
  Run("parent = Native.GameObject.Create('P'); child = Native.GameObject.Create('C')\n"
      "child.transform.parent = parent.transform; parent:SetActive(false)\n"
      "h = child:AddComponent('Health'); h.points = 7");
  // activeSelf is the child's own flag and stays true; activeInHierarchy is false because the
  // parent is inactive.
  EXPECT_EQ(Eval<bool>("child.activeSelf and not child.activeInHierarchy"), true);
  EXPECT_EQ(Eval<bool>("rawequal(child:GetComponent('Health'), h) and h.gameObject == child"), true);
  EXPECT_EQ(GameObject::Find("/P") == nullptr, true);  // inactive objects are not found
  EXPECT_EQ(Eval<int>("child:GetComponent('Health').points"), 7);
  EXPECT_EQ(Eval<bool>("child:GetComponent('Transform') == child.transform"), true);
  // An unknown type name does not stop the script: it gets nil, and the reason goes to the log,
  // where the next line finds it.
  EXPECT_EQ(Eval<bool>("child:GetComponent('Sprite') == nil"), true);
  EXPECT_THAT(errors.back(), HasSubstr("unknown component type: Sprite"));
  // Transform is registered as lookup-only, so the same name that worked in GetComponent is
  // refused here.
  EXPECT_EQ(Eval<bool>("child:AddComponent('Transform') == nil"), true);
  EXPECT_EQ(Eval<bool>("child:GetInstanceID() == child.transform.gameObject:GetInstanceID()"), true);
}

TEST_F(EngineBindingsTest, ScriptsCopyLiveTreesUnderAParentOrAtTheRoot) {
  Run("local GO = Native.GameObject\n"
      "root = GO.Create('Root'); root.layer = 4\n"
      "local child = GO.Create('Child'); child.transform:SetParent(root.transform, false)\n"
      "child.transform.localPosition = {x = 1, y = 2, z = 3}; child:SetActive(false)\n"
      "place = GO.Create('Place'); place.transform.localPosition = {x = 100, y = 0, z = 0}\n"
      "copy = root:Copy(place.transform)\n"
      "atRoot = GO.Copy(root)\n"
      "underToo = GO.Copy(root, place.transform)");
  EXPECT_EQ(Eval<bool>("copy ~= root and copy.name == 'Root' and copy.layer == 4"), true);
  EXPECT_EQ(Eval<bool>("copy.transform.parent == place.transform and underToo.transform.parent == place.transform"), true);
  // The copy keeps its local values under its new parent: Place at 100, the copied root at 0 and
  // the child at 1 add up to 101.
  EXPECT_EQ(Eval<double>("copy.transform:Find('Child').position.x"), 101);
  // The child's inactive flag is copied too, and Transform.Find still reaches an inactive child.
  EXPECT_EQ(Eval<bool>("copy.transform:Find('Child').gameObject.activeSelf"), false);
  EXPECT_EQ(Eval<bool>("atRoot.transform.parent == nil and atRoot.transform.childCount == 1"), true);

  // The component sits on the child, not on the object being copied, so this shows that one such
  // component anywhere below is enough to refuse the whole tree.
  Run("root.transform:Find('Child').gameObject:AddComponent('Health')\n"
      "refused = Native.GameObject.Copy(root)");
  EXPECT_EQ(Eval<bool>("refused == nil"), true);
  ASSERT_FALSE(errors.empty());
  // The message is checked in two pieces so that the text between "holds a " and the type name is
  // left open.
  EXPECT_THAT(errors.back(), HasSubstr("'Child' holds a "));
  EXPECT_THAT(errors.back(), HasSubstr("Health, which cannot be copied"));
}

TEST_F(EngineBindingsTest, RectTransformsAreTransformsWithAnchors) {
  Run("ui = Native.GameObject.CreateUI('Button'); r = ui.transform\n"
      "r.sizeDelta = {x = 200, y = 80}; r.anchorMin = {x = 0, y = 0}; r.anchorMax = {x = 1, y = 1}\n"
      "r.pivot = {x = 0, y = 1}; r.anchoredPosition = {x = 5, y = -5}");
  // The cast shows that CreateUI gave the object a RectTransform as its only transform, reached
  // through the ordinary transform() accessor.
  auto* rect = dynamic_cast<RectTransform*>(GameObject::Find("Button")->transform());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->sizeDelta(), Vector2(200, 80));
  EXPECT_EQ(rect->anchorMax(), Vector2(1, 1));
  EXPECT_EQ(rect->pivot(), Vector2(0, 1));
  EXPECT_EQ(Eval<double>("r.anchoredPosition.y"), -5);
  EXPECT_EQ(Eval<double>("r.localScale.x"), 1);  // Transform members apply
  // The transform property is declared on GameObject for every object, yet the Lua value carries
  // the metatable of the actual class, so RectTransform members are available without a cast.
  EXPECT_EQ(Eval<std::string>("getmetatable(Native.GameObject.Find('Button').transform).__name"), "RectTransform");
}

TEST_F(EngineBindingsTest, TimeFollowsThePlayer) {
  player.Step(0.25);
  player.Step(0.25);
  // Two steps of 0.25 seconds give frame count 2 and a total time of 0.5, while deltaTime covers
  // only the latest step.
  EXPECT_EQ(Eval<int>("Native.Time.frameCount"), 2);
  EXPECT_EQ(Eval<double>("Native.Time.deltaTime"), 0.25);
  EXPECT_EQ(Eval<double>("Native.Time.unscaledDeltaTime"), 0.25);
  EXPECT_EQ(Eval<double>("Native.Time.time"), 0.5);
  EXPECT_EQ(Eval<double>("Native.Time.realtimeSinceStartup"), 0.5);
  Run("Native.Time.timeScale = 0.5");
  player.Step(0.25);
  // The time scale applies to the step that follows it: 0.25 * 0.5 = 0.125.
  EXPECT_EQ(Eval<double>("Native.Time.deltaTime"), 0.125);
  // frameCount is registered with a getter alone, so assigning it is an error and not a silent
  // no-op.
  EXPECT_THAT(RunError("Native.Time.frameCount = 3"), HasSubstr("no writable static member 'frameCount'"));
}

TEST_F(EngineBindingsTest, QuitRecordsTheExitCodeAndDebugWritesThePlatformLog) {
  Run("Native.Application.Quit(3)");
  EXPECT_TRUE(Application::IsQuitRequested());
  EXPECT_EQ(ExitCode::Get(), 3);
  Run("Native.Debug.Log('hello'); Native.Debug.LogWarning(12); Native.Debug.LogError(Native.LogType.Error)");
  // Three lines are written but two are collected: the warning and the error count, the plain Log
  // line does not.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "12");
  // Enumeration values are plain integers in Lua, so the line shows the number and not the name.
  EXPECT_EQ(errors[1], "0");
}

// Creates its own environment instead of using the fixture, which brings a running player with it.
// Registration itself must work without one.
TEST(EngineBindingsWithoutPlayerTest, EngineCallsWithoutAPlayerAreLuaErrors) {
  LuaEnv env;
  RegisterEngineBindings(env);
  const LuaEnv::RunResult result = env.DoString("Native.GameObject.Create('x')");
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(result.error, HasSubstr("no player is running"));
  // A static property's getter raises the same way as a function call does.
  EXPECT_FALSE(env.DoString("return Native.Time.deltaTime").ok);
}

}  // namespace
}  // namespace kingdoms
