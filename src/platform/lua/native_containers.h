// Typed native containers that scripts create and index, and that native code reads directly:
//
//   local ids = Native.List("int")            -- NativeList<int32_t>, empty
//   ids:Add(7); ids[0] = 8; print(ids.Count, ids[0])
//   local hp = Native.Dictionary("string", "int")
//   hp["guan"] = 3; local ok, v = hp:TryGetValue("guan")
//   local w = Native.Array("float", 4)        -- four zeros
//
// Element type names: "int" (int32_t), "long" (int64_t), "float", "double", "bool", "string";
// dictionary keys: "int", "long", "string". Lists and arrays are indexed from 0, as on the native
// side; an index out of range raises a Lua error. A missing dictionary key reads as nil; Add of a
// key that is present raises (Set replaces). String dictionary keys that name a member (Count,
// Add...) reach the member: use Get and Set for such keys.
// Members: List: Count, Add, Insert, RemoveAt, Clear, Contains, IndexOf, Get, Set;
// Array: Length, Count, Get, Set; Dictionary: Count, Add, Set, Get, ContainsKey, Remove,
// TryGetValue (ok, value), Clear, Keys (a Lua sequence).
// Containers made by scripts are Lua-owned; native functions take them as NativeList<T>* (or &)
// for the duration of the call, and may push their own (borrowed) containers.
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kingdoms {

class LuaEnv;

template <class T>
struct NativeList {
  std::vector<T> items;
};

template <class T>
struct NativeArray {
  NativeArray() = default;
  explicit NativeArray(int64_t length) {
    if (length < 0) throw std::invalid_argument("negative array length " + std::to_string(length));
    items.resize(static_cast<size_t>(length));
  }
  std::vector<T> items;
};

template <class K, class V>
struct NativeDictionary {
  std::map<K, V> items;
};

// Registers the container classes and Native.List/Dictionary/Array. LuaEnv does it itself.
void RegisterNativeContainers(LuaEnv& env);

}  // namespace kingdoms
