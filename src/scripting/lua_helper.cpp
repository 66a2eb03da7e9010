/*
 * Finds or adds components by type name, and turns a type or object plus a method name into a
 * callback for the event bus. Both delegate functions go through CreateDelegate, which checks the
 * parameter types, has Resolve look the function up on the Lua stack, and hands the resulting
 * references to MakeLuaMemberCallback. Delegate failures travel up as error text and are logged in
 * one place under the calling operation's name. Resolve restores the stack on each path once it
 * has saved its top.
 */
#include "scripting/lua_helper.h"

#include <vector>

#include "diagnostics/logger.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_object.h"
#include "scripting/messenger_lua_values.h"

namespace kingdoms {
namespace {

struct BoundMember {
  LuaRef holder;    // the class table or the target object
  LuaRef function;  // the bound function
  LuaRef self;      // the target object, empty for static functions
};

// Pushes the class table that `name` ("Outer.Inner") names under Native, or nil.
void PushClassTable(lua_State* L, std::string_view name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, lua_detail::CoreOf(L).nativeTable);
  size_t start = 0;
  // Each round replaces the table on top with one of its fields, so a single value stays on the
  // stack. For "Outer.Inner" the dot at 5 gives "Outer" and start 6; then "Inner" is the last part
  // and its value is returned even when it is nil. An outer part that is missing or no table ends
  // the loop and gives nil.
  while (lua_type(L, -1) == LUA_TTABLE) {
    const size_t dot = name.find('.', start);
    const size_t length = dot == std::string_view::npos ? std::string_view::npos : dot - start;
    const std::string_view part = name.substr(start, length);
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
  lua_pop(L, 1);
  lua_pushnil(L);
}

// Finds the function `methodName` of the type or target; on failure returns absent with `error`.
std::optional<BoundMember> Resolve(const LuaRef& typeOrTarget, std::string_view methodName, std::string& error) {
  lua_State* L = typeOrTarget.state();
  if (L == nullptr) {
    error = "a type or a target object expected, got nil";
    return std::nullopt;
  }
  const int top = lua_gettop(L);
  BoundMember member;
  typeOrTarget.Push(L);
  std::string owner;
  // A name only adds a step: its class table ends up on top and takes the same branch as a table
  // passed directly.
  if (lua_type(L, -1) == LUA_TSTRING) {
    owner = lua_tostring(L, -1);
    PushClassTable(L, owner);
    if (lua_type(L, -1) != LUA_TTABLE) {
      error = "unknown type '" + owner + "'";
      lua_settop(L, top);
      return std::nullopt;
    }
  }
  if (lua_type(L, -1) == LUA_TTABLE) {
    if (owner.empty()) owner = "type";
    member.holder = LuaRef::FromStack(L, -1);
    lua_pushlstring(L, methodName.data(), methodName.size());
    // A raw read, so only functions stored in the class table itself count as static.
    lua_rawget(L, -2);
  } else if (const lua_detail::ObjectBox* box = lua_detail::ToBox(L, -1)) {
    owner = box->cls->name;
    // The Lua box of an engine object can outlive the object: it still knows its class, but its
    // handle is empty.
    if (box->cls->engineObject && box->handle.Get() == nullptr) {
      error = owner + " used after it was destroyed";
      lua_settop(L, top);
      return std::nullopt;
    }
    member.holder = LuaRef::FromStack(L, -1);
    member.self = member.holder;
    lua_rawgeti(L, LUA_REGISTRYINDEX, box->cls->methods);
    lua_pushlstring(L, methodName.data(), methodName.size());
    lua_gettable(L, -2);  // the methods table inherits through plain __index tables
  } else {
    error = std::string("a type or a target object expected, got ") + luaL_typename(L, -1);
    lua_settop(L, top);
    return std::nullopt;
  }
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    error = owner + " has no " + (member.self.IsEmpty() ? "static function '" : "method '") + std::string(methodName) +
            "'";
    lua_settop(L, top);
    return std::nullopt;
  }
  member.function = LuaRef::FromStack(L, -1);
  lua_settop(L, top);
  return member;
}

// Checks the type names, then their count, then the member. The first error stops the later
// checks, so four valid names with maxParams 3 log "at most 3 parameter types, got 4" without
// looking for the method. Whether the types fit the bound function is not checked here.
std::optional<AnyCallback> CreateDelegate(const char* operation, CallbackKind kind, size_t maxParams,
                                          const LuaRef& typeOrTarget, std::string_view methodName,
                                          std::span<const std::string> paramTypes) {
  std::string error;
  std::vector<ParamType> params;
  for (const std::string& name : paramTypes) {
    std::optional<ParamType> type = ParamTypeFromName(name);
    if (!type) {
      error = "unknown parameter type '" + name + "'";
      break;
    }
    params.push_back(*type);
  }
  if (error.empty() && params.size() > maxParams) {
    error = "at most " + std::to_string(maxParams) + " parameter types, got " + std::to_string(params.size());
  }
  std::optional<BoundMember> member;
  if (error.empty()) member = Resolve(typeOrTarget, methodName, error);
  if (!member) {
    Logger::LogError("LuaHelper.{0}: {1}", operation, error);
    return std::nullopt;
  }
  return MakeLuaMemberCallback(CallbackSignature(kind, std::move(params)), std::move(member->holder),
                               std::string(methodName), std::move(member->function), std::move(member->self));
}

}  // namespace

Component* LuaHelper::AddMissingComponent(GameObject& go, std::string_view cmpType) {
  const ComponentType* type = FindComponentType(cmpType);
  if (type == nullptr) {
    Logger::LogError("LuaHelper.AddMissingComponent: unknown component type '{0}'", cmpType);
    return nullptr;
  }
  // The lookup comes before the add check, so a type that scripts cannot add is still returned
  // when the object has it.
  if (Component* present = type->get(go)) return present;
  if (type->add == nullptr) {
    Logger::LogError("LuaHelper.AddMissingComponent: component type '{0}' cannot be added by scripts", cmpType);
    return nullptr;
  }
  return type->add(go);
}

std::optional<AnyCallback> LuaHelper::CreateActionDelegate(const LuaRef& typeOrTarget, std::string_view methodName,
                                                           std::span<const std::string> paramTypes) {
  return CreateDelegate("CreateActionDelegate", CallbackKind::kAction, 4, typeOrTarget, methodName, paramTypes);
}

std::optional<AnyCallback> LuaHelper::CreateCallbackDelegate(const LuaRef& typeOrTarget, std::string_view methodName,
                                                             std::span<const std::string> paramTypes) {
  return CreateDelegate("CreateCallbackDelegate", CallbackKind::kCallback, 3, typeOrTarget, methodName, paramTypes);
}

}  // namespace kingdoms
