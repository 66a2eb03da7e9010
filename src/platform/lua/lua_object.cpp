/*
 * Represents native objects in Lua as userdata boxes and routes member access on them, and on
 * class tables, to native functions. Declare builds the metatable and lookup tables of a class
 * once; the push functions then wrap an object in a box with that metatable, or reuse a cached box
 * that still matches. The fetch functions go the other way and check class and liveness before
 * they report success. A ClassInfo must outlive its boxes and closures, which hold its plain
 * address.
 */
#include "platform/lua/lua_object.h"

#include <new>
#include <typeinfo>

#include "platform/device/platform_log.h"
#include "platform/lua/lua_namespace.h"

namespace kingdoms::lua_detail {
namespace {

// __index of native objects. Upvalues: methods, getters, the ClassInfo.
int InstanceIndex(lua_State* L) {
  // Methods win over getters, and lua_gettable follows a metatable on either table, unlike the raw
  // lookup for statics. An unknown name, or a key that is not a string, falls through to the
  // indexer.
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);
    if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (lua_gettable(L, lua_upvalueindex(2)) == LUA_TFUNCTION) {
      const lua_CFunction getter = lua_tocfunction(L, -1);
      // The getter runs as a direct C call. It must find only self on the stack, because
      // Glue::Call counts the arguments, and it must not use upvalues, since it would see those of
      // this closure.
      lua_settop(L, 1);
      return getter(L);
    }
    lua_pop(L, 1);
  }
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  if (info->indexGet != nullptr) {
    lua_settop(L, 2);
    return info->indexGet(L);  // (self, key)
  }
  return luaL_error(L, "%s has no member '%s'", info->name.c_str(), luaL_tolstring(L, 2, nullptr));
}

// __newindex of native objects. Upvalues: setters, the ClassInfo. Setters are called with
// (self, value); indexers with (self, key, value).
int InstanceNewIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);
    if (lua_gettable(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
      const lua_CFunction setter = lua_tocfunction(L, -1);
      lua_settop(L, 3);
      lua_remove(L, 2);
      return setter(L);
    }
    lua_pop(L, 1);
  }
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (info->indexSet != nullptr) {
    lua_settop(L, 3);
    return info->indexSet(L);
  }
  return luaL_error(L, "%s has no writable member '%s'", info->name.c_str(), luaL_tolstring(L, 2, nullptr));
}

// __index of class tables (static functions are plain fields). Upvalue: static getters, which
// are called without arguments.
int StaticIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
      const lua_CFunction getter = lua_tocfunction(L, -1);
      lua_settop(L, 0);
      return getter(L);
    }
  }
  lua_pushnil(L);
  return 1;
}

// __newindex of class tables. Upvalues: static setters (called with the value alone), the
// ClassInfo.
int StaticNewIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
      const lua_CFunction setter = lua_tocfunction(L, -1);
      // The stack (table, key, value) rotates to (value, table, key), and the cut to one slot
      // leaves the value alone.
      lua_settop(L, 3);
      lua_rotate(L, 1, -2);
      lua_settop(L, 1);
      return setter(L);
    }
    lua_pop(L, 1);
  }
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  return luaL_error(L, "Native.%s has no writable static member '%s'", info->name.c_str(),
                    luaL_tolstring(L, 2, nullptr));
}

int CollectBox(lua_State* L) {
  ObjectBox* box = ToBox(L, 1);
  if (box == nullptr) return 0;
  // Clearing magic first makes ToBox refuse the box while the deleter runs. The explicit
  // destructor call below is needed because Lua only releases the raw memory.
  box->magic = 0;
  if (box->deleter != nullptr && box->pointer != nullptr) box->deleter(box->pointer);
  box->~ObjectBox();
  return 0;
}

int BoxToString(lua_State* L) {
  ObjectBox* box = ToBox(L, 1);
  if (box == nullptr) return luaL_error(L, "not a native object");
  if (box->cls->engineObject) {
    if (box->handle.Get() == nullptr) {
      lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
    } else {
      lua_pushfstring(L, "%s: %s", box->cls->name.c_str(), box->handle->name().c_str());
    }
  } else if (IsStalePooled(*box)) {
    lua_pushfstring(L, "%s (disposed)", box->cls->name.c_str());
  } else {
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->pointer);
  }
  return 1;
}

int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

void PushUnregisteredError(lua_State* L, const char* what) {
  // The nil keeps the stack effect of the push functions at exactly one value, even on failure.
  lua_pushnil(L);
  PlatformLog::Write(LogType::Error, std::string("Lua binding: no class is registered for ") + what);
}

}  // namespace

BindingRegistry::BindingRegistry() = default;
BindingRegistry::~BindingRegistry() = default;

ClassInfo& BindingRegistry::Declare(lua_State* L, const std::string& name, const void* typeKey, bool engineObject) {
  // A second declaration of the same type returns the first ClassInfo and ignores the new name and
  // engineObject.
  if (auto found = byKey_.find(typeKey); found != byKey_.end()) return *found->second;
  auto owned = std::make_unique<ClassInfo>();
  // The closures below keep this address as light userdata. The ClassInfo has its own heap block,
  // so growth of classes_ does not move it.
  ClassInfo& info = *owned;
  info.name = name;
  info.typeKey = typeKey;
  info.engineObject = engineObject;

  lua_newtable(L);
  lua_pushcfunction(L, &IsNullFunction);
  lua_setfield(L, -2, "IsNull");
  info.methods = NewRef(L);
  lua_newtable(L);
  info.getters = NewRef(L);
  lua_newtable(L);
  info.setters = NewRef(L);
  lua_newtable(L);
  info.staticGetters = NewRef(L);
  lua_newtable(L);
  info.staticSetters = NewRef(L);

  lua_createtable(L, 0, 5);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.methods);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.getters);
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, &InstanceIndex, 3);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.setters);
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, &InstanceNewIndex, 2);
  lua_setfield(L, -2, "__newindex");
  // Lua marks a userdata for finalization only if __gc is present when the metatable is set, so it
  // must be in place before the first box is made.
  lua_pushcfunction(L, &CollectBox);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &BoxToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushstring(L, name.c_str());
  lua_setfield(L, -2, "__name");
  info.metatable = NewRef(L);

  lua_newtable(L);
  lua_createtable(L, 0, 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.staticGetters);
  lua_pushcclosure(L, &StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.staticSetters);
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, &StaticNewIndex, 2);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  // NewRef consumes one copy and PlaceInNamespace the other.
  lua_pushvalue(L, -1);
  info.classTable = NewRef(L);
  PlaceInNamespace(L, name);  // pops the class table

  byKey_.emplace(typeKey, owned.get());
  classes_.push_back(std::move(owned));
  return info;
}

const ClassInfo* BindingRegistry::Find(const void* typeKey) const {
  auto found = byKey_.find(typeKey);
  return found == byKey_.end() ? nullptr : found->second;
}

void BindingRegistry::NoteDynamicType(std::type_index type, const ClassInfo* info) { byDynamicType_[type] = info; }

const ClassInfo* BindingRegistry::FindDynamic(std::type_index type) const {
  auto found = byDynamicType_.find(type);
  return found == byDynamicType_.end() ? nullptr : found->second;
}

bool IsStalePooled(const ObjectBox& box) {
  // A class without generationOf never goes stale. A box made at generation 4 is stale once
  // generationOf returns 5 for its pointer.
  return box.cls->generationOf != nullptr && box.cls->generationOf(box.pointer) != box.generation;
}

ObjectBox* ToBox(lua_State* L, int index) {
  // The size test comes before magic is read, so a smaller foreign userdata is not read past its
  // end; magic then tells apart blocks of equal size.
  if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(ObjectBox)) return nullptr;
  auto* box = static_cast<ObjectBox*>(lua_touserdata(L, index));
  return box->magic == kBoxMagic ? box : nullptr;
}

bool DerivesFrom(const ClassInfo* cls, const void* typeKey) {
  for (; cls != nullptr; cls = cls->base) {
    if (cls->typeKey == typeKey) return true;
  }
  return false;
}

const char* ClassName(lua_State* L, const void* typeKey) {
  const ClassInfo* info = CoreOf(L).bindings->Find(typeKey);
  return info != nullptr ? info->name.c_str() : "object";
}

void PushEngineObject(lua_State* L, Object* object, const void* staticTypeKey) {
  if (object == nullptr) {
    lua_pushnil(L);
    return;
  }
  EnvCore& core = CoreOf(L);
  const lua_Integer id = object->GetInstanceID();
  lua_rawgeti(L, LUA_REGISTRYINDEX, core.engineObjectCache);
  if (lua_rawgeti(L, -1, id) == LUA_TUSERDATA) {
    ObjectBox* box = ToBox(L, -1);
    // The handle must still resolve to this very object; otherwise the entry is replaced by a new
    // box below.
    if (box != nullptr && box->handle.Get() == object) {
      if (box->cls->typeKey != staticTypeKey) {
        // Pushed before through a base class whose dynamic type is not registered: take the
        // more derived class now known.
        const ClassInfo* better = core.bindings->Find(staticTypeKey);
        // Only a step to a more derived class is taken. A box of class Base pushed as Derived
        // becomes Derived, while a Derived box pushed as Base keeps its class.
        if (better != nullptr && better != box->cls && DerivesFrom(better, box->cls->typeKey)) {
          box->cls = better;
          lua_rawgeti(L, LUA_REGISTRYINDEX, better->metatable);
          lua_setmetatable(L, -2);
        }
      }
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  // typeid matches the exact class only, so an object of an unregistered subclass falls back to
  // the static type of the caller.
  const ClassInfo* info = core.bindings->FindDynamic(typeid(*object));
  if (info == nullptr) info = core.bindings->Find(staticTypeKey);
  if (info == nullptr) {
    lua_pop(L, 1);
    PushUnregisteredError(L, typeid(*object).name());
    return;
  }
  auto* box = new (lua_newuserdatauv(L, sizeof(ObjectBox), 0)) ObjectBox;
  box->cls = info;
  box->handle = Handle<Object>(object);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->metatable);
  lua_setmetatable(L, -2);
  // With (cache, box, box) on the stack, lua_rawseti stores the copy under the id, and the last
  // remove drops the cache so that only the box remains.
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, id);
  lua_remove(L, -2);
}

void PushPlainObject(lua_State* L, void* object, const void* typeKey, void (*deleter)(void*)) {
  if (object == nullptr) {
    lua_pushnil(L);
    return;
  }
  EnvCore& core = CoreOf(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, core.plainObjectCache);
  // A new Lua-owned object always gets a new box (its address may be that of a borrowed object
  // that native code freed while a stale box lingers).
  if (deleter == nullptr) {
    lua_pushlightuserdata(L, object);
    if (lua_rawget(L, -2) == LUA_TUSERDATA) {
      // An address alone is not identity: a struct and its first field can share one, so the
      // cached class must also fit typeKey.
      ObjectBox* box = ToBox(L, -1);
      // A recycled pooled object is a new object for scripts: it gets a new userdata.
      if (box != nullptr && box->pointer == object && DerivesFrom(box->cls, typeKey) && !IsStalePooled(*box)) {
        lua_remove(L, -2);
        return;
      }
    }
    lua_pop(L, 1);
  }
  const ClassInfo* info = core.bindings->Find(typeKey);
  if (info == nullptr) {
    lua_pop(L, 1);
    // Ownership came with the call, and without a class no box will be made to release the object
    // later.
    if (deleter != nullptr) deleter(object);
    PushUnregisteredError(L, "a native value type");
    return;
  }
  auto* box = new (lua_newuserdatauv(L, sizeof(ObjectBox), 0)) ObjectBox;
  box->cls = info;
  box->pointer = object;
  box->deleter = deleter;
  // Recorded at creation, so that IsStalePooled can later compare against the generation this box
  // was made for.
  if (info->generationOf != nullptr) box->generation = info->generationOf(object);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->metatable);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, object);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

Fetch FetchEngine(lua_State* L, int index, const void* typeKey, Object*& out) {
  if (lua_isnoneornil(L, index)) return Fetch::kNil;
  ObjectBox* box = ToBox(L, index);
  if (box == nullptr || !box->cls->engineObject) return Fetch::kWrongType;
  out = box->handle.Get();
  // Liveness is tested before the class, so a destroyed object of the wrong class reports
  // kDestroyed; FetchPlain tests the class first.
  if (out == nullptr) return Fetch::kDestroyed;
  return DerivesFrom(box->cls, typeKey) ? Fetch::kOk : Fetch::kWrongType;
}

Fetch FetchPlain(lua_State* L, int index, const void* typeKey, void*& out) {
  if (lua_isnoneornil(L, index)) return Fetch::kNil;
  ObjectBox* box = ToBox(L, index);
  if (box == nullptr || box->cls->engineObject) return Fetch::kWrongType;
  void* pointer = box->pointer;
  // Each step up converts the pointer, since a base may lie at an offset: an object at 0x1000
  // whose base sits 16 bytes in yields 0x1010. A missing toBase ends the walk as a wrong type.
  for (const ClassInfo* cls = box->cls; cls != nullptr; cls = cls->base) {
    if (cls->typeKey == typeKey) {
      if (IsStalePooled(*box)) return Fetch::kDisposed;
      out = pointer;
      return Fetch::kOk;
    }
    if (cls->toBase == nullptr) break;
    pointer = cls->toBase(pointer);
  }
  return Fetch::kWrongType;
}

std::string DescribeFetchFailure(lua_State* L, int index, const void* typeKey, Fetch failure) {
  ObjectBox* box = ToBox(L, index);
  if (failure == Fetch::kDestroyed && box != nullptr) return box->cls->name + " used after it was destroyed";
  if (failure == Fetch::kDisposed && box != nullptr) return box->cls->name + " used after it was disposed";
  // Without a box the Lua type name stands in; an argument left out reads as "no value".
  const std::string got = box != nullptr ? box->cls->name : std::string(luaL_typename(L, index));
  return std::string(ClassName(L, typeKey)) + " expected, got " + got;
}

int IsNullFunction(lua_State* L) {
  // nil and a missing argument count as null, other non-native values do not. Declare puts this
  // function in the methods table, where InstanceIndex finds it without fetching the object, so
  // obj:IsNull() also works after destruction.
  bool isNull = lua_isnoneornil(L, 1);
  if (ObjectBox* box = ToBox(L, 1); box != nullptr) {
    isNull = box->cls->engineObject ? box->handle.Get() == nullptr : IsStalePooled(*box);
  }
  lua_pushboolean(L, isNull ? 1 : 0);
  return 1;
}

}  // namespace kingdoms::lua_detail
