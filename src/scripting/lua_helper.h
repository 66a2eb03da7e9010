// LuaHelper: construction of native components, containers and callbacks for script code.
//
//   LuaHelper.AddMissingComponent(go, "RoutineRunner")         the component, added when missing
//   LuaHelper.CreateArrayInstance("float", 4)                  Native.Array("float", 4)
//   LuaHelper.CreateListInstance("int")                        Native.List("int")
//   LuaHelper.CreateDictionaryInstance("string", "int")        Native.Dictionary("string", "int")
//   LuaHelper.CreateCallbackDelegate("GameObject", "Find", {"string"})      a Callback<string>
//   LuaHelper.CreateActionDelegate(go, "SetActive", {"bool"})               an Action<bool>
//
// Types and names, through the binding layer's registry:
//   - a component type is a name registered with RegisterComponentType (component_types.h);
//   - element, key and value types are the container type names (native_containers.h);
//   - a delegate's type is a bound class, given by its registered name ("GameObject",
//     "Outer.Inner") or as its class table (Native.GameObject); its method is the static
//     function registered under that name (LuaClass::Static). A native object instead is a
//     target, and its method is the member function registered under that name
//     (LuaClass::Method, base classes included), called with the target first;
//   - parameter types are the bus's parameter type names (messenger_callback.h): "int", "long",
//     "float", "double", "bool", "string", "object". Action delegates take 0 to 4 parameters,
//     Callback delegates 0 to 3.
// A delegate calls the bound function with its arguments in protected mode (a failure is
// logged). Two delegates of the same kind, parameters, type or target and method name are the
// same listener for the event bus. An unknown type, method, component type or parameter type is
// logged at error level and gives absent.
//
// Thread-safety: main thread only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/game_object.h"
#include "scripting/messenger_callback.h"

namespace kingdoms {

class LuaHelper {
 public:
  static Component* AddMissingComponent(GameObject& go, std::string_view cmpType);

  static std::optional<AnyCallback> CreateActionDelegate(const LuaRef& typeOrTarget, std::string_view methodName,
                                                         std::span<const std::string> paramTypes);
  static std::optional<AnyCallback> CreateCallbackDelegate(const LuaRef& typeOrTarget, std::string_view methodName,
                                                           std::span<const std::string> paramTypes);
};

}  // namespace kingdoms
