/*
 * Lets Lua scripts create typed lists, arrays and dictionaries whose elements sit in ordinary C++
 * containers. The Ops templates hold the behaviour as static functions, and the Register templates
 * bind one Lua class per element or key and value combination, under a name such as List<int>.
 * CreateContainer joins to these by name only: it builds the same string from the script's
 * arguments and calls that class's New. A spelling used in registration is therefore also what
 * scripts must pass. Misuse is reported by throwing, which scripts see as a Lua error.
 */
#include "platform/lua/native_containers.h"

#include <algorithm>
#include <stdexcept>

#include "platform/lua/lua_class.h"
#include "platform/lua/lua_namespace.h"

namespace kingdoms {

namespace {

// Valid indices run from 0 to size - 1, so an empty container rejects even 0. Negatives are tested
// before the unsigned cast, which would otherwise turn -1 into a huge number.
template <class Container>
size_t CheckedIndex(const Container& c, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= c.items.size()) {
    throw std::out_of_range("index " + std::to_string(index) + " out of range (Count " +
                            std::to_string(c.items.size()) + ")");
  }
  return static_cast<size_t>(index);
}

// Operations shared by lists and arrays.
template <class C, class T>
struct SequenceOps {
  static int64_t Count(const C& c) { return static_cast<int64_t>(c.items.size()); }
  // Returns a copy rather than a reference, which also suits the bool containers, since
  // std::vector<bool> has no real bool elements to refer to.
  static T Get(const C& c, int64_t index) { return c.items[CheckedIndex(c, index)]; }
  // Only replaces an existing element. Assigning one past the end raises instead of growing the
  // list.
  static void Set(C& c, int64_t index, T value) { c.items[CheckedIndex(c, index)] = std::move(value); }
};

template <class T>
struct ListOps : SequenceOps<NativeList<T>, T> {
  using List = NativeList<T>;
  static void Add(List& l, T value) { l.items.push_back(std::move(value)); }
  static void Insert(List& l, int64_t index, T value) {
    // An index equal to the size is allowed and appends. With two items, 2 appends while 3 throws;
    // CheckedIndex is called here only for that throw.
    if (index != static_cast<int64_t>(l.items.size())) CheckedIndex(l, index);
    l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
  }
  static void RemoveAt(List& l, int64_t index) {
    l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(l, index)));
  }
  static void Clear(List& l) { l.items.clear(); }
  static int64_t IndexOf(const List& l, T value) {
    // Linear search with ==, giving the first match; a NaN is therefore never found.
    auto found = std::find(l.items.begin(), l.items.end(), value);
    return found == l.items.end() ? -1 : static_cast<int64_t>(found - l.items.begin());
  }
  static bool Contains(const List& l, T value) { return IndexOf(l, std::move(value)) >= 0; }
};

template <class K, class V>
struct DictionaryOps {
  using Dict = NativeDictionary<K, V>;
  static int64_t Count(const Dict& d) { return static_cast<int64_t>(d.items.size()); }
  static void Add(Dict& d, K key, V value) {
    // emplace leaves an existing entry untouched and reports false, so a failed Add keeps the old
    // value.
    if (!d.items.emplace(std::move(key), std::move(value)).second) throw std::invalid_argument("key already present");
  }
  static void Set(Dict& d, K key, V value) { d.items[std::move(key)] = std::move(value); }
  // An empty optional marks a missing key, which keeps it distinct from a stored 0 or false.
  static std::optional<V> Get(const Dict& d, K key) {
    auto found = d.items.find(key);
    return found == d.items.end() ? std::nullopt : std::optional<V>(found->second);
  }
  // On a miss the out parameter is left as the caller passed it. Scripts receive it as a second
  // result after the bool.
  static bool TryGetValue(const Dict& d, K key, V& value) {
    auto found = d.items.find(key);
    if (found == d.items.end()) return false;
    value = found->second;
    return true;
  }
  static bool ContainsKey(const Dict& d, K key) { return d.items.count(key) != 0; }
  static bool Remove(Dict& d, K key) { return d.items.erase(key) != 0; }
  static void Clear(Dict& d) { d.items.clear(); }
  // Keys come out in ascending map order, whatever the insertion order: adding 5 then 1 gives 1,
  // 5. The result is a copy, so a script may remove entries while walking it.
  static std::vector<K> Keys(const Dict& d) {
    std::vector<K> keys;
    keys.reserve(d.items.size());
    for (const auto& entry : d.items) keys.push_back(entry.first);
    return keys;
  }
};

template <class T>
void RegisterList(LuaEnv& env, const std::string& element) {
  using Ops = ListOps<T>;
  LuaClass<NativeList<T>>(env, "List<" + element + ">")
      .template Constructor<>()
      .template Property<&Ops::Count>("Count")
      .template Method<&Ops::Add>("Add")
      .template Method<&Ops::Insert>("Insert")
      .template Method<&Ops::RemoveAt>("RemoveAt")
      .template Method<&Ops::Clear>("Clear")
      .template Method<&Ops::Contains>("Contains")
      .template Method<&Ops::IndexOf>("IndexOf")
      .template Method<&Ops::Get>("Get")
      .template Method<&Ops::Set>("Set")
      .template Indexer<&Ops::Get, &Ops::Set>();
}

// Has no members that change the length, which is fixed by the constructor's int64_t argument.
// Length and Count read the same value.
template <class T>
void RegisterArray(LuaEnv& env, const std::string& element) {
  using Ops = SequenceOps<NativeArray<T>, T>;
  LuaClass<NativeArray<T>>(env, "Array<" + element + ">")
      .template Constructor<int64_t>()
      .template Property<&Ops::Count>("Length")
      .template Property<&Ops::Count>("Count")
      .template Method<&Ops::Get>("Get")
      .template Method<&Ops::Set>("Set")
      .template Indexer<&Ops::Get, &Ops::Set>();
}

template <class K, class V>
void RegisterDictionary(LuaEnv& env, const std::string& key, const std::string& value) {
  using Ops = DictionaryOps<K, V>;
  LuaClass<NativeDictionary<K, V>>(env, "Dictionary<" + key + "," + value + ">")
      .template Constructor<>()
      .template Property<&Ops::Count>("Count")
      .template Method<&Ops::Add>("Add")
      .template Method<&Ops::Set>("Set")
      .template Method<&Ops::Get>("Get")
      .template Method<&Ops::TryGetValue>("TryGetValue")
      .template Method<&Ops::ContainsKey>("ContainsKey")
      .template Method<&Ops::Remove>("Remove")
      .template Method<&Ops::Clear>("Clear")
      .template Method<&Ops::Keys>("Keys")
      .template Indexer<&Ops::Get, &Ops::Set>();
}

// The value types repeat the element types of RegisterSequences calls, so a new type has to be
// added in both places.
template <class K>
void RegisterDictionariesWithKey(LuaEnv& env, const std::string& key) {
  RegisterDictionary<K, int32_t>(env, key, "int");
  RegisterDictionary<K, int64_t>(env, key, "long");
  RegisterDictionary<K, float>(env, key, "float");
  RegisterDictionary<K, double>(env, key, "double");
  RegisterDictionary<K, bool>(env, key, "bool");
  RegisterDictionary<K, std::string>(env, key, "string");
}

template <class T>
void RegisterSequences(LuaEnv& env, const std::string& element) {
  RegisterList<T>(env, element);
  RegisterArray<T>(env, element);
}

// Native.List(type), Native.Array(type, n), Native.Dictionary(key, value): look the class up by
// its name and call its New with the remaining arguments. Upvalue: the kind ("List"...).
int CreateContainer(lua_State* L) {
  const char* kind = lua_tostring(L, lua_upvalueindex(1));
  const bool dictionary = std::string_view(kind) == "Dictionary";
  const int typeArgs = dictionary ? 2 : 1;
  for (int i = 1; i <= typeArgs; ++i) {
    // Demands real strings, not numbers, so the lua_tostring calls below cannot return null.
    if (lua_type(L, i) != LUA_TSTRING) return luaL_error(L, "Native.%s: type name #%d expected", kind, i);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, lua_detail::CoreOf(L).nativeTable);
  if (dictionary) {
    lua_pushfstring(L, "%s<%s,%s>", kind, lua_tostring(L, 1), lua_tostring(L, 2));
  } else {
    lua_pushfstring(L, "%s<%s>", kind, lua_tostring(L, 1));
  }
  // The raw lookup swaps the name for the class table; an unregistered combination yields nil and
  // ends here.
  if (lua_rawget(L, -2) != LUA_TTABLE) return luaL_error(L, "Native.%s: unsupported element types", kind);
  lua_getfield(L, -1, "New");
  const int first = typeArgs + 1;
  // The 3 covers the native table, the class table and New. For Native.Array("float", 4) the top
  // is 5, so extra is 5 - 3 - 1 = 1 and the length 4 is passed on.
  const int extra = lua_gettop(L) - 3 - typeArgs;  // arguments after the type names
  for (int i = 0; i < extra; ++i) lua_pushvalue(L, first + i);
  // Unprotected call: an error from the constructor, such as a negative array length, passes
  // straight to the script.
  lua_call(L, extra, 1);
  return 1;
}

// The kind serves both as the factory's Lua name and, through the upvalue, as the class name
// prefix, so it must match the prefix used in registration.
void InstallFactory(lua_State* L, const char* kind) {
  lua_pushstring(L, kind);
  lua_pushcclosure(L, &CreateContainer, 1);
  lua_detail::PlaceInNamespace(L, kind);
}

}  // namespace

void RegisterNativeContainers(LuaEnv& env) {
  RegisterSequences<int32_t>(env, "int");
  RegisterSequences<int64_t>(env, "long");
  RegisterSequences<float>(env, "float");
  RegisterSequences<double>(env, "double");
  RegisterSequences<bool>(env, "bool");
  RegisterSequences<std::string>(env, "string");
  RegisterDictionariesWithKey<int32_t>(env, "int");
  RegisterDictionariesWithKey<int64_t>(env, "long");
  RegisterDictionariesWithKey<std::string>(env, "string");
  InstallFactory(env.L(), "List");
  InstallFactory(env.L(), "Array");
  InstallFactory(env.L(), "Dictionary");
}

}  // namespace kingdoms
