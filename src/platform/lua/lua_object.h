// Native objects inside Lua: the class records of the binding layer, the userdata that stands
// for one native object, and object identity.
//
// A native object reaches Lua as a full userdata holding an ObjectBox:
//   - engine objects (classes derived from Object) are held by Handle<Object>, so a destroyed
//     object is detectable: IsNull is true and any other use raises "<Class> used after it was
//     destroyed";
//   - other objects are held by pointer: Lua-owned ones (made by a bound constructor) are deleted
//     by the garbage collector; native-owned ones are borrowed, and the native code that pushed
//     them must keep them alive for as long as the scripts may use them;
//   - pooled objects (bound classes with a `std::uint64_t PoolGeneration() const` member, which
//     changes every time the object goes back to its pool) are borrowed too, and their userdata
//     records the generation it was made for: once the object has been recycled, IsNull is true
//     and any other use raises "<Class> used after it was disposed". The pool must keep the
//     object's memory for as long as the environment lives.
// Identity: the same native object always gives the same userdata while Lua holds it. Engine
// objects are looked up by instance id (never reused), other objects by address and class, in
// weak-valued registry tables.
//
// Thread-safety: main thread of the environment only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/lua/lua_core.h"

namespace kingdoms::lua_detail {

// A process-wide key per native type, without RTTI.
template <class T>
struct TypeKeyOf {
  static constexpr char key = 0;
};
template <class T>
constexpr const void* TypeKey() {
  return &TypeKeyOf<T>::key;
}

// Functions bound more than once under one name, or with default arguments: the first
// candidate whose argument count and types fit is called.
struct OverloadSet {
  struct Candidate {
    int minArgs = 0;
    int maxArgs = 0;
    bool (*matches)(lua_State*, int) = nullptr;
    lua_CFunction call = nullptr;
    std::vector<int> defaults;  // registry references of the trailing default values
  };
  std::string name;
  std::vector<Candidate> candidates;
};


struct ClassInfo {
  std::string name;  // as scripts see it: "GameObject", "Outer.Inner"
  const void* typeKey = nullptr;
  bool engineObject = false;
  const ClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;  // other objects: this class's pointer to the base's pointer
  std::uint64_t (*generationOf)(const void*) = nullptr;  // pooled classes: the object's generation
  // Registry references.
  int metatable = LUA_NOREF;
  int methods = LUA_NOREF;
  int getters = LUA_NOREF;
  int setters = LUA_NOREF;
  int classTable = LUA_NOREF;
  int staticGetters = LUA_NOREF;
  int staticSetters = LUA_NOREF;
  // obj[key] for keys that are not member names (containers).
  lua_CFunction indexGet = nullptr;
  lua_CFunction indexSet = nullptr;
  // Functions registered more than once or with default arguments, by member name
  // ("static:" prefix for class functions).
  std::map<std::string, std::unique_ptr<OverloadSet>> overloads;
};

// The classes of one environment. Owned by LuaEnv; outlives its lua_State.
class BindingRegistry {
 public:
  BindingRegistry();
  ~BindingRegistry();
  // The record of `typeKey`, created (with its metatable and class table under Native.<name>)
  // on first use.
  ClassInfo& Declare(lua_State* L, const std::string& name, const void* typeKey, bool engineObject);
  const ClassInfo* Find(const void* typeKey) const;
  // Engine classes also by their dynamic type, so a pushed base pointer gets its real class.
  void NoteDynamicType(std::type_index type, const ClassInfo* info);
  const ClassInfo* FindDynamic(std::type_index type) const;

 private:
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<const void*, ClassInfo*> byKey_;
  std::unordered_map<std::type_index, const ClassInfo*> byDynamicType_;
};

inline constexpr uint64_t kBoxMagic = 0x6b696e67646f6d73;

struct ObjectBox {
  uint64_t magic = kBoxMagic;
  const ClassInfo* cls = nullptr;
  Handle<Object> handle;             // engine objects
  void* pointer = nullptr;           // other objects: points to an object of class `cls`
  void (*deleter)(void*) = nullptr;  // set for Lua-owned objects
  std::uint64_t generation = 0;      // pooled objects: the generation the userdata stands for
};

// A pooled object whose userdata stands for an earlier generation (it was disposed since).
bool IsStalePooled(const ObjectBox& box);

// The box at `index`, or nullptr when the value is not a native object of this layer.
ObjectBox* ToBox(lua_State* L, int index);
bool DerivesFrom(const ClassInfo* cls, const void* typeKey);
// The registered name of a type, or "object" when it has none.
const char* ClassName(lua_State* L, const void* typeKey);

// Push one native object (nil for nullptr). An unregistered class pushes nil and logs an error.
void PushEngineObject(lua_State* L, Object* object, const void* staticTypeKey);
void PushPlainObject(lua_State* L, void* object, const void* typeKey, void (*deleter)(void*));

enum class Fetch { kOk, kNil, kWrongType, kDestroyed, kDisposed };

// The object at `index` as an engine object of a class registered under `typeKey`. kWrongType
// with `out` set means a live engine object of another registered class (the caller may still
// dynamic_cast it).
Fetch FetchEngine(lua_State* L, int index, const void* typeKey, Object*& out);
Fetch FetchPlain(lua_State* L, int index, const void* typeKey, void*& out);
// Describes a failed fetch: "GameObject expected, got number", "Transform used after it was
// destroyed" or "AssetAsyncLoader used after it was disposed".
std::string DescribeFetchFailure(lua_State* L, int index, const void* typeKey, Fetch failure);

// Native.IsNull(o) / o:IsNull(): nil, a destroyed engine object or a disposed pooled object.
int IsNullFunction(lua_State* L);

}  // namespace kingdoms::lua_detail
