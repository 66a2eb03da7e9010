/*
 * Builds the Native tables through which Lua scripts reach game objects, transforms, time, the
 * application and the log. Small adapter functions stand between Lua and the engine: they check
 * that a player exists, turn failed copies and unknown component names into a logged error and
 * nil, and fix arguments that a script cannot pass. Registration runs from base to derived
 * classes, with the camera last because it builds on Component. The adapters keep no state of
 * their own; they work on the current player and on the shared component type table.
 */
#include "platform/lua/engine_bindings.h"

#include <stdexcept>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/core/rect_transform.h"
#include "platform/core/transform.h"
#include "platform/core/tree_copy.h"
#include "platform/device/application.h"
#include "platform/device/platform_log.h"
#include "platform/lua/camera_bindings.h"
#include "platform/lua/component_types.h"
#include "platform/lua/exit_code.h"
#include "platform/lua/lua_class.h"

namespace kingdoms {

// Throws a C++ exception rather than calling into Lua. The binding layer turns it into a Lua error
// that a script can catch with pcall, so this belongs in functions bound through LuaClass, not in
// raw lua_CFunctions.
void RequirePlayer() {
  if (Player::CurrentOrNull() == nullptr) throw std::runtime_error("no player is running");
}

namespace {

GameObject* FindObject(std::string_view path) {
  RequirePlayer();
  return GameObject::Find(path);
}
GameObject* CreateObject(std::string name) {
  RequirePlayer();
  return GameObject::Create(std::move(name));
}
GameObject* CreateUIObject(std::string name) {
  RequirePlayer();
  return GameObject::CreateUI(std::move(name));
}
// Registered with a default delay of 0.0, so Destroy(o) still leaves the object alive until the
// end of the frame; only DestroyImmediate takes effect at once.
void DestroyLater(Object* object, double delaySeconds) {
  RequirePlayer();
  Destroy(object, delaySeconds);
}
void DestroyNow(Object* object) {
  RequirePlayer();
  DestroyImmediate(object);
}
// The copy, or nil with the reason logged.
GameObject* CopyFromScript(const GameObject& original, Transform* parent) {
  RequirePlayer();
  // CopyTree refuses a tree that holds a component it cannot copy. That is reported through the
  // Result and not by an exception, so the script carries on with nil.
  Result<GameObject*> copy = CopyTree(original, parent);
  if (!copy.ok()) {
    PlatformLog::Write(LogType::Error, copy.error());
    return nullptr;
  }
  return *copy;
}
// Serves the form of Copy without a parent; a null parent puts the copy at the scene's root.
GameObject* CopyAtRootFromScript(const GameObject& original) { return CopyFromScript(original, nullptr); }

void KeepAcrossSceneLoadsFromScript(GameObject* object) {
  RequirePlayer();
  KeepAcrossSceneLoads(object);
}

// Shared by lookup and adding, so an unknown name is logged in the same way for both and reaches
// the script as nil, not as a raised error.
const ComponentType* TypeOrLog(std::string_view typeName) {
  const ComponentType* type = FindComponentType(typeName);
  if (type == nullptr) PlatformLog::Write(LogType::Error, "unknown component type: " + std::string(typeName));
  return type;
}
Component* GetComponentByName(const GameObject& go, std::string_view typeName) {
  const ComponentType* type = TypeOrLog(typeName);
  return type != nullptr ? type->get(go) : nullptr;
}
Component* AddComponentByName(GameObject& go, std::string_view typeName) {
  const ComponentType* type = TypeOrLog(typeName);
  if (type == nullptr) return nullptr;
  // The add function is null for types registered with scriptsMayAdd = false and for types without
  // a default constructor. It must be tested before the call below.
  if (type->add == nullptr) {
    PlatformLog::Write(LogType::Error, "component type cannot be added by scripts: " + std::string(typeName));
    return nullptr;
  }
  return type->add(go);
}
Component* GetSiblingComponent(const Component& c, std::string_view typeName) {
  // A component without a game object gives nil, and nothing is logged since the name is not
  // looked up.
  return c.gameObject() != nullptr ? GetComponentByName(*c.gameObject(), typeName) : nullptr;
}

// An assignment in Lua carries one value, so the keep-world-position flag is fixed to true here.
// Scripts that want the local values kept call SetParent(p, false) instead.
void SetParentKeepingWorld(Transform& t, Transform* parent) { t.SetParent(parent, true); }

// The comma operator runs the player check to its end before the clock is read, so without a
// player the read is never reached. The getters below follow the same pattern.
double DeltaTime() { return RequirePlayer(), Time::deltaTime(); }
double UnscaledDeltaTime() { return RequirePlayer(), Time::unscaledDeltaTime(); }
double GameTime() { return RequirePlayer(), Time::time(); }
double UnscaledTime() { return RequirePlayer(), Time::unscaledTime(); }
double RealtimeSinceStartup() { return RequirePlayer(), Time::realtimeSinceStartup(); }
int64_t FrameCount() { return RequirePlayer(), Time::frameCount(); }
double FixedDeltaTime() { return RequirePlayer(), Time::fixedDeltaTime(); }
void SetFixedDeltaTime(double seconds) {
  RequirePlayer();
  Time::set_fixedDeltaTime(seconds);
}
double TimeScale() { return RequirePlayer(), Time::timeScale(); }
void SetTimeScale(double scale) {
  RequirePlayer();
  Time::set_timeScale(scale);
}

// Makes no player check: it only records the code and asks the application to stop.
void Quit(int exitCode) { ExitCode::Request(exitCode); }

// Debug.Log and friends take any value and write its tostring form. They work on the raw API,
// since tostring may run a __tostring metamethod that raises; their frames hold no C++ objects
// until the text is made.
bool WriteLine(LogType type, const char* text, size_t length) noexcept {
  // A C++ exception must not travel through Lua's own frames, so it is caught here and reported as
  // false. The caller raises the Lua error once this function has returned.
  try {
    PlatformLog::Write(type, std::string_view(text, length));
    return true;
  } catch (...) {
    return false;
  }
}

template <LogType kType>
int DebugWrite(lua_State* L) {
  size_t length = 0;
  // luaL_tolstring leaves the string on the Lua stack, and that keeps the pointer valid while the
  // line is written. It is not popped here; returning 0 results discards it.
  const char* text = luaL_tolstring(L, 1, &length);
  if (!WriteLine(kType, text, length)) return luaL_error(L, "could not write the log line");
  return 0;
}

// A class must be registered before the classes that name it in Base, hence Object first, then
// GameObject and Component.
void RegisterCoreObjects(LuaEnv& env) {
  LuaClass<Object>(env, "Object")
      .Property<&Object::name, &Object::set_name>("name")
      .Method<&Object::GetInstanceID>("GetInstanceID")
      .Static<&DestroyLater>("Destroy", 0.0)
      .Static<&DestroyNow>("DestroyImmediate");

  // Copy is registered four times: as a static and as a method, each with and without a parent.
  // The binding layer picks by argument count and type, so GO.Copy(root) and root:Copy() both end
  // at the scene's root, while a second transform argument selects the version with a parent.
  LuaClass<GameObject>(env, "GameObject")
      .Base<Object>()
      .Static<&FindObject>("Find")
      .Static<&CreateObject>("Create")
      .Static<&CreateUIObject>("CreateUI")
      .Static<&DestroyLater>("Destroy", 0.0)
      .Static<&DestroyNow>("DestroyImmediate")
      .Static<&KeepAcrossSceneLoadsFromScript>("KeepAcrossSceneLoads")
      .Static<&CopyFromScript>("Copy")
      .Static<&CopyAtRootFromScript>("Copy")
      .Method<&CopyFromScript>("Copy")
      .Method<&CopyAtRootFromScript>("Copy")
      .Method<&GameObject::SetActive>("SetActive")
      .Property<&GameObject::activeSelf>("activeSelf")
      .Property<&GameObject::activeInHierarchy>("activeInHierarchy")
      .Property<&GameObject::layer, &GameObject::set_layer>("layer")
      .Property<&GameObject::transform>("transform")
      .Method<&GetComponentByName>("GetComponent")
      .Method<&AddComponentByName>("AddComponent");

  LuaClass<Component>(env, "Component")
      .Base<Object>()
      .Property<&Component::gameObject>("gameObject")
      .Property<&Component::transform>("transform")
      .Property<&Component::enabled, &Component::SetEnabled>("enabled")
      .Method<&GetSiblingComponent>("GetComponent");
}

void RegisterTransforms(LuaEnv& env) {
  // The trailing true is SetParent's default for its second parameter, so SetParent(p) and
  // assigning parent both keep the world position.
  LuaClass<Transform>(env, "Transform")
      .Base<Component>()
      .Property<&Transform::parent, &SetParentKeepingWorld>("parent")
      .Method<&Transform::SetParent>("SetParent", true)
      .Method<&Transform::Find>("Find")
      .Property<&Transform::childCount>("childCount")
      .Method<&Transform::GetChild>("GetChild")
      .Method<&Transform::GetSiblingIndex>("GetSiblingIndex")
      .Method<&Transform::SetSiblingIndex>("SetSiblingIndex")
      .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling")
      .Method<&Transform::SetAsLastSibling>("SetAsLastSibling")
      .Property<&Transform::localPosition, &Transform::set_localPosition>("localPosition")
      .Property<&Transform::position, &Transform::set_position>("position")
      .Property<&Transform::localScale, &Transform::set_localScale>("localScale")
      .Property<&Transform::localEulerAngles, &Transform::set_localEulerAngles>("localEulerAngles")
      .Property<&Transform::eulerAngles, &Transform::set_eulerAngles>("eulerAngles")
      .Property<&Transform::lossyScale>("lossyScale")
      .Method<&Transform::TransformPoint>("TransformPoint")
      .Method<&Transform::InverseTransformPoint>("InverseTransformPoint");

  // Derives from Transform, so position, parent and the other members above also work on UI
  // objects, and it has to follow Transform here.
  LuaClass<RectTransform>(env, "RectTransform")
      .Base<Transform>()
      .Property<&RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition>("anchoredPosition")
      .Property<&RectTransform::sizeDelta, &RectTransform::set_sizeDelta>("sizeDelta")
      .Property<&RectTransform::anchorMin, &RectTransform::set_anchorMin>("anchorMin")
      .Property<&RectTransform::anchorMax, &RectTransform::set_anchorMax>("anchorMax")
      .Property<&RectTransform::pivot, &RectTransform::set_pivot>("pivot")
      .Property<&RectTransform::offsetMin, &RectTransform::set_offsetMin>("offsetMin")
      .Property<&RectTransform::offsetMax, &RectTransform::set_offsetMax>("offsetMax")
      .Method<&RectTransform::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors");

  // Passing false leaves the add function null: GetComponent("Transform") works, while
  // AddComponent("Transform") logs an error and gives nil. An object already has its one
  // transform.
  RegisterComponentType<Transform>("Transform", false);
  RegisterComponentType<RectTransform>("RectTransform", false);
}

void RegisterServices(LuaEnv& env) {
  // An empty local struct gives LuaClass a distinct C++ type to register under. Scripts get only
  // static members, and no instance is created.
  struct TimeTag {};
  // Static properties call their getter on each read, so scripts see the current frame's values.
  // Those with a getter alone raise an error when assigned.
  LuaClass<TimeTag>(env, "Time")
      .StaticProperty<&DeltaTime>("deltaTime")
      .StaticProperty<&UnscaledDeltaTime>("unscaledDeltaTime")
      .StaticProperty<&GameTime>("time")
      .StaticProperty<&UnscaledTime>("unscaledTime")
      .StaticProperty<&RealtimeSinceStartup>("realtimeSinceStartup")
      .StaticProperty<&FrameCount>("frameCount")
      .StaticProperty<&FixedDeltaTime, &SetFixedDeltaTime>("fixedDeltaTime")
      .StaticProperty<&TimeScale, &SetTimeScale>("timeScale");

  struct ApplicationTag {};
  LuaClass<ApplicationTag>(env, "Application")
      .Static<&Quit>("Quit", 0)
      .StaticProperty<&Application::IsEditor>("isEditor");

  lua_State* L = env.L();
  // This table is built with the raw API because DebugWrite is a plain lua_CFunction that accepts
  // any value, with no typed parameters for the binding layer to convert.
  lua_createtable(L, 0, 3);
  lua_pushcfunction(L, &DebugWrite<LogType::Log>);
  lua_setfield(L, -2, "Log");
  lua_pushcfunction(L, &DebugWrite<LogType::Warning>);
  lua_setfield(L, -2, "LogWarning");
  lua_pushcfunction(L, &DebugWrite<LogType::Error>);
  lua_setfield(L, -2, "LogError");
  // The reference is taken while the table is still on the stack; the pop then restores the stack
  // to its earlier height.
  LuaRef debug = LuaRef::FromStack(L, -1);
  lua_pop(L, 1);
  env.Global("Native").Set(std::string_view("Debug"), debug);

  LuaEnum(env, "LogType")
      .Value("Error", static_cast<int>(LogType::Error))
      .Value("Assert", static_cast<int>(LogType::Assert))
      .Value("Warning", static_cast<int>(LogType::Warning))
      .Value("Log", static_cast<int>(LogType::Log))
      .Value("Exception", static_cast<int>(LogType::Exception));
}

}  // namespace

// Does nothing on a disposed environment, which has no Lua state to register into. The order
// matters: transforms and the camera derive from Component, which the first call registers.
void RegisterEngineBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  RegisterCoreObjects(env);
  RegisterTransforms(env);
  RegisterServices(env);
  RegisterCameraBindings(env);
}

}  // namespace kingdoms
