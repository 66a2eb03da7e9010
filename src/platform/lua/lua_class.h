// Registration of native classes and enumerations for scripts.
//
//   LuaClass<GameObject>(env, "GameObject")
//       .Static<&GameObject::Find>("Find")
//       .Method<&GameObject::SetActive>("SetActive")
//       .Property<&GameObject::layer, &GameObject::set_layer>("layer");
//   LuaEnum(env, "LogType").Value("Error", 0).Value("Warning", 2);
//
// gives Native.GameObject.Find("UIRoot"), go:SetActive(false), go.layer = 5 and
// Native.LogType.Error. A dotted name nests: "Outer.Inner" is Native.Outer.Inner.
//
// Members:
//   Static<F>(name, defaults...)     Native.T.name(...); F is a free or static function.
//   Method<F>(name, defaults...)     obj:name(...); F is a member function of T (or of a base),
//                                    or a free function whose first parameter is the object.
//   Constructor<A...>(defaults...)   Native.T.New(...) makes a Lua-owned T (deleted by the
//                                    garbage collector). Not for engine objects, which their
//                                    scene owns.
//   Property<Get, Set>(name)         obj.name reads Get (a getter member or a free function of the
//                                    object), obj.name = v calls Set (nullptr: read-only).
//   StaticProperty<Get, Set>(name)   Native.T.name, the same with free functions.
//   Constant(name, value)            Native.T.name is `value` (text, a number, a boolean).
//   Field<&T::member>(name)          obj.name reads and writes the member (read-only when const or
//                                    of a bound class type, which reads as the member object).
//   Indexer<Get, Set>()              obj[key] for keys that are not member names.
//   Base<B>()                        T derives from B (registered first): B's members apply to T
//                                    and T's objects convert to B*.
// A class with a `PoolGeneration()` member is pooled: see lua_object.h.
// Overloads: registering a name again adds a candidate. A call takes the first candidate, in
// registration order, whose argument count fits (counting trailing defaults and trailing
// std::optional parameters as optional) and whose argument types pass the checks of lua_value.h.
// So register integer overloads before floating-point ones: 3 then picks the integer one and 2.5
// the other, while a floating-point overload registered first takes every number.
// Default arguments are the trailing ones: Method<&Foo::Scale>("Scale", 1.0f) lets obj:Scale()
// pass 1.0f for the last parameter.
// Unknown members: reading one from an object raises "<Class> has no member 'x'"; reading one
// from a class table gives nil.
//
// Thread-safety: main thread only. Registration is meant for start-up; each class is registered
// once per environment (registering again adds members). REQUIRES: the environment is not
// disposed; a class name belongs to one native type.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/lua/lua_env.h"
#include "platform/lua/lua_glue.h"
#include "platform/lua/lua_object.h"

namespace kingdoms {

namespace lua_detail {

enum class MemberTable { kMethods, kStatics };

// Adds one candidate under `name` and installs the plain function (one candidate, no defaults)
// or the overload dispatcher. Pops the `defaultCount` default values pushed before the call.
void InstallFunction(lua_State* L, ClassInfo& info, MemberTable table, const char* name,
                     OverloadSet::Candidate candidate, int defaultCount);
// Stores `function` under `name` in a getter or setter table (registry reference `table`).
void InstallAccessor(lua_State* L, int table, const char* name, lua_CFunction function);
void LinkBase(lua_State* L, ClassInfo& derived, const ClassInfo& base, void* (*toBase)(void*));

template <class F>
constexpr bool IsMemberFunction = std::is_member_function_pointer_v<F>;

template <class T, auto F>
using MemberGlue = Glue<std::conditional_t<IsMemberFunction<decltype(F)>, T, void>, F>;

template <class T, class... A>
LuaOwned<T> Construct(A... args) {
  // Aggregates (such as the wait objects) are built with braces: clang 14 has no parenthesized
  // aggregate initialisation.
  if constexpr (std::is_aggregate_v<T>) {
    return {new T{std::move(args)...}};
  } else {
    return {new T(std::move(args)...)};
  }
}

}  // namespace lua_detail

template <class T>
class LuaClass {
 public:
  LuaClass(LuaEnv& env, const std::string& name)
      : L_(env.L()),
        info_(&env.bindings().Declare(L_, name, lua_detail::TypeKey<T>(), std::is_base_of_v<Object, T>)) {
    if constexpr (std::is_base_of_v<Object, T>) env.bindings().NoteDynamicType(typeid(T), info_);
    if constexpr (requires(const T& object) { object.PoolGeneration(); }) info_->generationOf = &GenerationOf;
  }

  template <class B>
  LuaClass& Base() {
    static_assert(std::is_base_of_v<B, T>, "Base<B>() needs a base class of T");
    static_assert(std::is_base_of_v<Object, B> == std::is_base_of_v<Object, T>,
                  "engine classes derive from engine classes");
    const lua_detail::ClassInfo* base = CoreOf().bindings->Find(lua_detail::TypeKey<B>());
    if (base != nullptr) lua_detail::LinkBase(L_, *info_, *base, &ToBase<B>);
    return *this;
  }

  template <auto F, class... D>
  LuaClass& Static(const char* name, const D&... defaults) {
    return Add<lua_detail::Glue<void, F>>(lua_detail::MemberTable::kStatics, name, defaults...);
  }

  template <auto F, class... D>
  LuaClass& Method(const char* name, const D&... defaults) {
    return Add<lua_detail::MemberGlue<T, F>>(lua_detail::MemberTable::kMethods, name, defaults...);
  }

  template <class... A, class... D>
  LuaClass& Constructor(const D&... defaults) {
    return Static<&lua_detail::Construct<T, A...>>("New", defaults...);
  }

  template <auto Get, auto Set = nullptr>
  LuaClass& Property(const char* name) {
    lua_detail::InstallAccessor(L_, info_->getters, name, &lua_detail::MemberGlue<T, Get>::Call);
    if constexpr (!std::is_null_pointer_v<decltype(Set)>) {
      lua_detail::InstallAccessor(L_, info_->setters, name, &lua_detail::MemberGlue<T, Set>::Call);
    }
    return *this;
  }

  template <auto Get, auto Set = nullptr>
  LuaClass& StaticProperty(const char* name) {
    lua_detail::InstallAccessor(L_, info_->staticGetters, name, &lua_detail::Glue<void, Get>::Call);
    if constexpr (!std::is_null_pointer_v<decltype(Set)>) {
      lua_detail::InstallAccessor(L_, info_->staticSetters, name, &lua_detail::Glue<void, Set>::Call);
    }
    return *this;
  }

  template <class V>
  LuaClass& Constant(const char* name, const V& value) {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, info_->classTable);
    lua_pushstring(L_, name);
    if constexpr (std::is_convertible_v<const V&, std::string_view>) {
      lua_detail::PushValue(L_, std::string_view(value));
    } else {
      lua_detail::PushValue(L_, value);
    }
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    return *this;
  }

  template <auto M>
  LuaClass& Field(const char* name) {
    using FieldType = typename lua_detail::FieldGlue<T, M>::Value;
    lua_detail::InstallAccessor(L_, info_->getters, name, &lua_detail::FieldGlue<T, M>::Get);
    if constexpr (!std::is_const_v<FieldType> && lua_detail::kIsValueType<FieldType>) {
      lua_detail::InstallAccessor(L_, info_->setters, name, &lua_detail::FieldGlue<T, M>::Set);
    }
    return *this;
  }

  // Get is called with (self, key), Set with (self, key, value), both as plain glue functions
  // (a member function of T taking the key, or a free function taking the object first).
  template <auto Get, auto Set = nullptr>
  LuaClass& Indexer() {
    info_->indexGet = &lua_detail::MemberGlue<T, Get>::Call;
    if constexpr (!std::is_null_pointer_v<decltype(Set)>) info_->indexSet = &lua_detail::MemberGlue<T, Set>::Call;
    return *this;
  }

 private:
  template <class B>
  static void* ToBase(void* object) {
    return static_cast<B*>(static_cast<T*>(object));
  }

  static std::uint64_t GenerationOf(const void* object) { return static_cast<const T*>(object)->PoolGeneration(); }

  lua_detail::EnvCore& CoreOf() const { return lua_detail::CoreOf(L_); }

  template <class G, class... D>
  LuaClass& Add(lua_detail::MemberTable table, const char* name, const D&... defaults) {
    constexpr int kDefaults = static_cast<int>(sizeof...(D));
    static_assert(kDefaults <= G::kArgs - (G::kMember ? 1 : 0), "more defaults than parameters");
    (lua_detail::PushValue(L_, defaults), ...);
    lua_detail::OverloadSet::Candidate candidate;
    candidate.minArgs = std::min(G::kMinArgs, G::kArgs - kDefaults);
    candidate.maxArgs = G::kArgs;
    candidate.matches = &G::Matches;
    candidate.call = &G::Call;
    lua_detail::InstallFunction(L_, *info_, table, name, std::move(candidate), kDefaults);
    return *this;
  }

  lua_State* L_;
  lua_detail::ClassInfo* info_;
};

class LuaEnum {
 public:
  // Creates (or reopens) the table Native.<name>.
  LuaEnum(LuaEnv& env, const std::string& name);
  LuaEnum& Value(const char* name, lua_Integer value);

 private:
  LuaRef table_;
};

}  // namespace kingdoms
