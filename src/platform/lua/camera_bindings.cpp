/*
 * Binds the camera to Lua as a kind of Component and enters it in the component type table,
 * because scripts need both: the class gives them its members, the table lets them add or fetch it
 * by name.
 */
#include "platform/lua/camera_bindings.h"

#include "platform/core/camera.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"

namespace kingdoms {
namespace {

// Splits the ray into two out parameters, which the binding layer hands to Lua as two results,
// origin first.
void ScreenRay(const Camera& camera, Vector2 screen, Vector3& origin, Vector3& direction) {
  const Ray ray = camera.ScreenPointToRay(screen);
  origin = ray.origin;
  direction = ray.direction;
}

}  // namespace

void RegisterCameraBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  // A property given only a getter, such as aspect, is read-only to scripts. The base class must
  // already be registered in this environment.
  LuaClass<Camera>(env, "Camera")
      .Base<Component>()
      .Property<&Camera::orthographic, &Camera::set_orthographic>("orthographic")
      .Property<&Camera::orthographicSize, &Camera::set_orthographicSize>("orthographicSize")
      .Property<&Camera::fieldOfView, &Camera::set_fieldOfView>("fieldOfView")
      .Property<&Camera::nearClipPlane, &Camera::set_nearClipPlane>("nearClipPlane")
      .Property<&Camera::farClipPlane, &Camera::set_farClipPlane>("farClipPlane")
      .Property<&Camera::aspect>("aspect")
      .Property<&Camera::pixelWidth>("pixelWidth")
      .Property<&Camera::pixelHeight>("pixelHeight")
      .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
      .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
      .Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint")
      .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint")
      .Method<&ScreenRay>("ScreenPointToRay");
  RegisterComponentType<Camera>("Camera");
}

}  // namespace kingdoms
